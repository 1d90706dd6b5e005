#!/usr/bin/env bash
# The Windows build: cross-built with MinGW-w64, its tests run under Wine on a private Xvfb: the
# libraries, wortwise-reg.exe, the window and wortwise.exe end to end, and the installer.
set -euo pipefail
cd "$(dirname "$0")/../.."
make test-windows
