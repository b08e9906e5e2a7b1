#!/usr/bin/env bash
# Builds the sanitizer configuration and runs every test (those needing a display under xvfb-run),
# then fuzzes the engine briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
# The desktop build embeds web/dist, so the front end is built first.
npm --prefix web run build
cmake --preset ci
cmake --build --preset ci -j"$(nproc)"
ctest --preset ci -j"$(nproc)" -LE gui
# Tests that need a display share one virtual X server, never the user's desktop.
# -noreset: a server that resets whenever its last client leaves refuses the next test for a while.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --preset ci -j"$(nproc)" -L gui
# The application as a user starts it: built, started, answering, ended; only its own program is
# ended, whatever else runs under the same path.
scripts/run-check-beside-namesakes.sh
# The memory scan once more in the optimised build that run-check made: there stack frames are
# laid out as in the product (the sanitizers lay them out differently).
cmake --build --preset release --target quivra_memory_after_shred_test -j"$(nproc)"
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" build/release/desktop/quivra_memory_after_shred_test
scripts/fuzz-smoke.sh
