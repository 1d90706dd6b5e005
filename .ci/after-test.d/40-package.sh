#!/usr/bin/env bash
# The Debian package as `make package` makes it: its files, its Depends line, the installed
# programs run from its contents, and the build information beside it.
set -euo pipefail
cd "$(dirname "$0")/../.."
make package
tests/install/check.sh deb build/wortwise_*.deb
tests/install/check.sh buildinfo build/wortwise_*.buildinfo
