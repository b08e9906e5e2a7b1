#!/usr/bin/env bash
# Builds the optimised configuration and runs the engine benchmarks; extra arguments go to the
# benchmark program (for example --benchmark_filter=worst/).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-deps.sh
cmake --preset release
cmake --build --preset release -j"$(nproc)" --target quivra_bench
exec build/release/bench/quivra_bench "$@"
