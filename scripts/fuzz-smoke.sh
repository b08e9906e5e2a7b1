#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UBSan) and runs each one for a short
# while from its seed corpus, so crashes and broken invariants show up on every test run.
# FUZZ_SECONDS sets the time per target (default 30); the targets run side by side.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${FUZZ_SECONDS:-30}"
targets=(sanitize rehydrate builtin_ner gliner_reply audit_content socket_exchange command_args)

cmake --preset fuzz >/dev/null
# The targets alone: the desktop program and its GUI parts are no fuzz input.
cmake --build --preset fuzz -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

# Readable stack traces in a failure report.
symbolizer=/usr/lib/llvm-19/bin/llvm-symbolizer
[[ -x $symbolizer ]] && export ASAN_SYMBOLIZER_PATH=$symbolizer UBSAN_SYMBOLIZER_PATH=$symbolizer

run_dir=build/fuzz/run
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$run_dir/$target/corpus" "$run_dir/$target/artifacts"
  build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$run_dir/$target/artifacts/" \
    "$run_dir/$target/corpus" "fuzz/corpus/$target" >"$run_dir/$target/log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$run_dir/$target/log" | grep -o '[0-9]*$')
    echo "fuzz_$target: ${runs:-?} inputs in ${seconds} s, no failure"
  else
    failed=1
    echo "fuzz_$target FAILED; the input is in $run_dir/$target/artifacts/. End of its log:"
    tail -n 60 "$run_dir/$target/log"
  fi
done
exit "$failed"
