#!/usr/bin/env bash
# The format check: every C++ source of the project as clang-format (.clang-format) writes it.
# Prints the files that differ and fails; `support/check-format.sh --fix` rewrites them instead.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format is not installed (make deps)"; exit 2; }
if [ -d .git ] || [ -f .git ]; then
  list=$(git ls-files '*.cpp' '*.h') || { echo "git cannot list the sources"; exit 2; }
else
  list=$(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
mapfile -t files <<< "$list"
[ -n "$list" ] || { echo "no C++ sources found"; exit 2; }
if [ "${1:-}" = --fix ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
mapfile -t differ < <(clang-format --dry-run "${files[@]}" 2>&1 |
  sed -nE 's/^(.+):[0-9]+:[0-9]+: (warning|error): .*/\1/p' | sort -u)
if ((${#differ[@]})); then
  printf 'Not formatted as .clang-format says (support/check-format.sh --fix):\n'
  printf '  %s\n' "${differ[@]}"
  exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
