"""A desktop session of a test's own: an X display (Xvfb) and a private D-Bus session bus, on
which the accessibility bus (at-spi-bus-launcher) starts the way a desktop starts it. The
accessibility test and the screen reader session run inside one.

Every wait has a deadline that only catches a hang. The display, the buses and everything they
started are ended on the way out, whatever happened.
"""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# A wait that runs out has hung: generous, for a loaded machine.
DEADLINE = 90.0

# Names the file that holds what the display shows (Xvfb's screen as an XWD image), which a
# test reads to see what the window looks like.
SCREEN_FILE = "WORTWISE_TEST_SCREEN_FILE"


def start_display(env, work):
    """Starts Xvfb on a free display; returns the process and the display's name."""
    read_end, write_end = os.pipe()
    log_path = os.path.join(work, "xvfb.log")
    with open(log_path, "wb") as log:
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
             "-screen", "0", "1024x768x24", "-fbdir", work],
            pass_fds=(write_end,), env=env, start_new_session=True,
            stdout=subprocess.DEVNULL, stderr=log)
    os.close(write_end)
    number = b""
    end = time.monotonic() + DEADLINE
    while not number.endswith(b"\n"):
        ready, _, _ = select.select([read_end], [], [], max(0.0, end - time.monotonic()))
        chunk = os.read(read_end, 64) if ready else b""
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip().isdigit():
        stop_group(server)
        with open(log_path, "rb") as log:
            raise SystemExit("Xvfb did not start: " + log.read().decode(errors="replace"))
    return server, ":" + number.strip().decode()


def stop_group(process):
    """Ends a process and everything in its process group: asks, then insists.

    The buses' helpers outlive the session bus that started them for a moment; this process
    is their reaper (see run_outer), so each one that ends is collected here, none left over.
    """
    for sig, grace in ((signal.SIGTERM, 10.0), (signal.SIGKILL, DEADLINE)):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            return
        end = time.monotonic() + grace
        while time.monotonic() < end:
            reap()
            try:
                os.killpg(process.pid, 0)
            except ProcessLookupError:
                return
            time.sleep(0.05)


def reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def become_reaper():
    """Makes this process the parent of whatever its children leave behind (the accessibility
    bus and its registry outlive the session bus that started them)."""
    import ctypes

    pr_set_child_subreaper = 36
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(pr_set_child_subreaper, 1, 0, 0, 0) != 0:
        print("cannot collect the buses' helpers:", os.strerror(ctypes.get_errno()))


def run_outer(script, mode, program, tools=()):
    """Runs `script mode program` inside a private session bus on a display of its own, with
    a fresh home, configuration (an empty store: the figures of a first run) and runtime
    folder; returns its exit status."""
    for tool in ("Xvfb", "dbus-run-session", "dbus-daemon") + tuple(tools):
        if shutil.which(tool) is None and not os.path.exists(tool):
            print(f"{tool} is not installed (make deps installs it)")
            return 1
    become_reaper()
    work = tempfile.mkdtemp(prefix="wortwise-session-")
    runtime = os.path.join(work, "runtime")
    os.mkdir(runtime, 0o700)
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "HOME": work,
        # A store of the test's own, empty: the window shows the figures of a first run.
        "XDG_CONFIG_HOME": os.path.join(work, "config"),
        "XDG_RUNTIME_DIR": runtime,
        "LANG": "C.UTF-8",
        "LC_ALL": "C.UTF-8",
    }
    # The sanitizer run's options reach the program.
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    server = None
    reader = None
    try:
        server, display = start_display(env, work)
        env["DISPLAY"] = display
        env[SCREEN_FILE] = os.path.join(work, "Xvfb_screen0")
        # The session bus starts the accessibility bus on demand (org.a11y.Bus), as a desktop
        # session does; the bus and all it started go with its process group.
        reader = subprocess.Popen(
            ["dbus-run-session", "--", sys.executable, os.path.abspath(script), mode,
             os.path.abspath(program)],
            env=env, start_new_session=True)
        try:
            return reader.wait(timeout=10 * DEADLINE)
        except subprocess.TimeoutExpired:
            print("the session did not finish")
            return 1
    finally:
        if reader is not None:
            stop_group(reader)
        if server is not None:
            stop_group(server)
        shutil.rmtree(work, ignore_errors=True)


def main(script, doc, mode, checks, tools=()):
    """The command line of a test: `script PROGRAM` makes the session and runs `script mode
    PROGRAM` inside it, where checks(PROGRAM) gives what runs the checks (None: it cannot), with
    run() and its failures."""
    if len(sys.argv) == 3 and sys.argv[1] == mode:
        inner = checks(sys.argv[2])
        if inner is None:
            return 1
        code = inner.run()
        for failure in inner.failures:
            print("FAILED:", failure)
        print("passed" if code == 0 else f"{len(inner.failures)} checks failed")
        return code
    if len(sys.argv) != 2:
        print(doc)
        return 2
    return run_outer(script, mode, sys.argv[1], tools)
