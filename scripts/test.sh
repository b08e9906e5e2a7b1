#!/usr/bin/env bash
# Builds the sanitizer configuration and runs every test, then fuzzes the engine briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
# The desktop build embeds web/dist, so the front end is built first.
npm --prefix web run build
cmake --preset ci
cmake --build --preset ci -j"$(nproc)"
ctest --preset ci -j"$(nproc)"
scripts/fuzz-smoke.sh
