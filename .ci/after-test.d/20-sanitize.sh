#!/usr/bin/env bash
# The whole test suite again, built with Clang under AddressSanitizer and UndefinedBehaviorSanitizer
# (see mk/sanitize.mk): a memory error or undefined behaviour anywhere fails CI.
set -euo pipefail
cd "$(dirname "$0")/../.."
make test-sanitize
