#!/usr/bin/env bash
# The Debian package as `make package` makes it: its files, its Depends line, and the installed
# programs run from its contents.
set -euo pipefail
cd "$(dirname "$0")/../.."
make package
tests/install/check.sh deb build/wortwise_*.deb
