#!/usr/bin/env bash
# Builds the sanitizer configuration and runs every test (those needing a display under xvfb-run),
# then fuzzes the engine briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
cmake --preset ci
cmake --build --preset ci -j"$(nproc)"
ctest --preset ci -j"$(nproc)" -LE gui
# Tests that need a display share one virtual X server, never the user's desktop.
xvfb-run -a ctest --preset ci -j"$(nproc)" -L gui
scripts/fuzz-smoke.sh
