#!/usr/bin/env bash
# Runs run-check.sh while processes whose command line names the program's own path keep starting
# beside it, one every 0.3 s, as the user's own Quivra or another checkout's test run would: it
# must pass within its bound and send none of them a signal.
set -euo pipefail
cd "$(dirname "$0")/.."

program_path="$PWD/build/release/desktop/main/quivra_desktop"
statuses=$(mktemp)
trap 'rm -f "$statuses"' EXIT

# A sleep of 3 s that calls itself the program; its wait status is noted (0: no signal came).
namesake() {
  local status=0
  (exec -a "$program_path" sleep 3) || status=$?
  echo "$status" >>"$statuses"
}

# Past run-check's own bounds (the build and the answer, then the quit): a run-check that hangs
# fails here instead.
timeout 2400 scripts/run-check.sh &
check=$!
started=0
while kill -0 "$check" 2>/dev/null; do
  namesake &
  started=$((started + 1))
  sleep 0.3
done
status=0
wait "$check" || status=$?
# Every namesake ends by itself within 3 s.
wait
signalled=$(grep -cvx 0 "$statuses" || true)
echo "run-check beside namesakes: exit status $status; $signalled of $started namesakes signalled"
((status == 0 && signalled == 0))
