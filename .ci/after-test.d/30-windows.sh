#!/usr/bin/env bash
# The Windows build: cross-built with MinGW-w64, its tests run under Wine.
set -euo pipefail
cd "$(dirname "$0")/../.."
make test-windows
