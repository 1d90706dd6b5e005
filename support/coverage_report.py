#!/usr/bin/env python3
"""Reports what a coverage build's test run reached, for `make coverage`.

Reads the merged profile of a build made with Clang's source-based coverage, prints line and
branch coverage per folder of the program (tests, harnesses and system headers left out) and
writes the annotated sources as HTML into <build>/html/.

usage: coverage_report.py <build folder> <source folder> <llvm-cov>
"""

import json
import os
import re
import subprocess
import sys

# System headers. The rest is sorted out by folder_of: the names may run through the build
# folder ("<build>/../numeric/...") and the sources may lie anywhere, so no pattern can.
IGNORE = r"^/usr/"
NOT_THE_PROGRAM = {"tests", "fuzz", "bench"}


def executables(build):
    """Every program the build made: test programs, replays, and the programs they start."""
    found = []
    for folder, dirs, files in os.walk(build):
        dirs[:] = [d for d in dirs if d != "CMakeFiles" and not d.startswith("html")]
        for name in files:
            path = os.path.join(folder, name)
            if not os.access(path, os.X_OK) or os.path.islink(path):
                continue
            with open(path, "rb") as f:
                if f.read(4) == b"\x7fELF":
                    found.append(path)
    return sorted(found)


def ere(text):
    """The text as a POSIX extended regular expression that matches it literally."""
    return "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in text)


def folder_of(path, source):
    """The program's folder the file belongs to; None for a file that is not the program's."""
    rel = os.path.relpath(os.path.normpath(path), source)
    parts = rel.split(os.sep)
    if parts[0] == ".." or parts[0].startswith("build") or parts[0] in NOT_THE_PROGRAM:
        return None
    # The command-line tool has a folder of its own inside tools/.
    if len(parts) > 2 and parts[0] == "tools":
        return parts[0] + "/" + parts[1]
    return parts[0] if len(parts) > 1 else "."


def main():
    build, source, llvm_cov = sys.argv[1], os.path.abspath(sys.argv[2]), sys.argv[3]
    profile = os.path.join(build, "coverage.profdata")
    programs = executables(build)
    if not programs:
        sys.exit("no programs in " + build)
    objects = [programs[0]] + [arg for p in programs[1:] for arg in ("-object", p)]
    common = ["-instr-profile=" + profile, "-ignore-filename-regex=" + IGNORE]
    # The HTML pages: llvm-cov matches named sources only by their real path, which a name through
    # the build folder is not, so the files that are not the program are left out by pattern.
    roots = "|".join(ere(r) for r in (source, os.path.abspath(build) + "/.."))
    not_program = "^(%s)/(%s)/|_autogen/|%s" % (roots, "|".join(sorted(NOT_THE_PROGRAM)), IGNORE)
    exported = subprocess.run([llvm_cov, "export", "-summary-only"] + common + objects,
                              check=True, capture_output=True, text=True).stdout
    totals = {}
    for data in json.loads(exported)["data"]:
        for entry in data["files"]:
            key = folder_of(entry["filename"], source)
            if key is None:
                continue
            summary = entry["summary"]
            t = totals.setdefault(key, [0, 0, 0, 0])
            t[0] += summary["lines"]["covered"]
            t[1] += summary["lines"]["count"]
            t[2] += summary["branches"]["covered"]
            t[3] += summary["branches"]["count"]

    def percent(covered, count):
        return "%6.1f%%" % (100.0 * covered / count) if count else "      -"

    print("%-22s %17s %8s %19s %8s" % ("folder", "lines", "", "branches", ""))
    whole = [0, 0, 0, 0]
    for key in sorted(totals):
        t = totals[key]
        whole = [a + b for a, b in zip(whole, t)]
        print("%-22s %8d / %6d %s %9d / %7d %s" % (key, t[0], t[1], percent(t[0], t[1]),
                                                  t[2], t[3], percent(t[2], t[3])))
    print("%-22s %8d / %6d %s %9d / %7d %s" % ("all", whole[0], whole[1],
                                              percent(whole[0], whole[1]), whole[2], whole[3],
                                              percent(whole[2], whole[3])))

    html = os.path.join(build, "html")
    shown = subprocess.run([llvm_cov, "show", "-format=html", "-show-branches=count",
                            "-show-line-counts-or-regions", "-output-dir=" + html,
                            "-instr-profile=" + profile, "-ignore-filename-regex=" + not_program]
                           + objects, capture_output=True, text=True)
    # A program's map also names the header functions it never calls, without counts; where
    # another program calls one, llvm-cov warns that the two "have mismatched data", though the
    # counts are those of the programs that call it. Everything else it says is passed on.
    for line in shown.stderr.splitlines():
        plain = re.sub(r"\x1b\[[0-9;]*m", "", line).strip()  # without its colours
        if plain and not plain.endswith("functions have mismatched data"):
            print(line, file=sys.stderr)
    if shown.returncode != 0:
        sys.exit("llvm-cov could not write the pages")
    print("Every line: " + os.path.join(html, "index.html"))


if __name__ == "__main__":
    main()
