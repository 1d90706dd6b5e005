#!/usr/bin/env bash
# The packages built twice from this commit, in two fresh clones at other paths, times, time zone
# and umask, must come out byte for byte the same (see mk/reproducible.mk).
set -euo pipefail
cd "$(dirname "$0")/../.."
make check-reproducible
