#!/usr/bin/env bash
# Starts the application the way scripts/run.sh does, on a virtual X server and a throwaway home,
# waits until its companion socket answers "ping", then ends it with SIGTERM and checks that it
# exits cleanly and removes its socket.
set -euo pipefail
cd "$(dirname "$0")/.."

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/home" "$scratch/run"
socket="$scratch/run/quivra.sock"

HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" QUIVRA_SOCKET="$socket" \
  xvfb-run -a -s "-screen 0 1280x1024x24" scripts/run.sh >"$scratch/run.log" 2>&1 &
runner=$!

answer=""
# The first run builds the program, so the wait is long.
for _ in $(seq 1 1800); do
  if [[ -S "$socket" ]]; then
    answer=$(python3 - "$socket" <<'PY' || true
import socket, sys
with socket.socket(socket.AF_UNIX) as s:
    s.settimeout(5)
    s.connect(sys.argv[1])
    s.sendall(b'{"op":"ping"}\n')
    print(s.makefile().readline().strip())
PY
)
    [[ -n "$answer" ]] && break
  fi
  kill -0 "$runner" 2>/dev/null || break
  sleep 1
done

program=$(pgrep -n -f build/release/desktop/main/quivra_desktop || true)
if [[ -z "$answer" || -z "$program" ]]; then
  echo "run-check: the application did not answer on its companion socket" >&2
  tail -n 40 "$scratch/run.log" >&2
  kill "$runner" 2>/dev/null || true
  exit 1
fi
echo "run-check: companion socket answered $answer"

kill -TERM "$program"
status=0
wait "$runner" || status=$?
if ((status != 0)) || [[ -e "$socket" ]]; then
  echo "run-check: after SIGTERM the exit status was $status and the socket was $([[ -e $socket ]] && echo left || echo removed)" >&2
  tail -n 40 "$scratch/run.log" >&2
  exit 1
fi
echo "run-check: the application ended cleanly on SIGTERM"
