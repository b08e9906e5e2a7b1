#!/usr/bin/env bash
# Builds the optimised configuration and measures copy to scrubbed clipboard on a private Xvfb;
# extra arguments go to the benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
cmake --preset release
cmake --build --preset release -j"$(nproc)" --target quivra_clipboard_bench
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" build/release/bench/quivra_clipboard_bench "$@"
