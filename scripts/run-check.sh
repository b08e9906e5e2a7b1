#!/usr/bin/env bash
# Starts the application the way scripts/run.sh does, on a virtual X server and a throwaway home,
# waits until its companion socket answers "ping", then ends it with SIGTERM and checks that it
# exits cleanly and removes its socket.
#
# Only what this script started is ever signalled: the program is the process that answered on
# this run's own socket (its peer credentials), and only when it runs in the session this script
# started; whatever else runs on the machine, under the same path or not, is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

# The first run builds the program, so the wait for its answer is long.
answer_limit_s=1800
quit_limit_s=30

scratch=$(mktemp -d)
mkdir -m 700 "$scratch/home" "$scratch/run"
socket="$scratch/run/quivra.sock"

# A session of its own: the runner, Xvfb, the program and its helpers can all be ended together
# by the session's process group, and the program is known to be ours by its session.
HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" QUIVRA_SOCKET="$socket" \
  setsid xvfb-run -a -s "-screen 0 1280x1024x24" scripts/run.sh >"$scratch/run.log" 2>&1 &
runner=$!

# Ends what is left of this run: the runner's process group, which nothing else shares.
end_own() {
  kill -KILL -- "-$runner" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
}
trap 'end_own; rm -rf "$scratch"' EXIT
# Ended from outside, it still ends what it started.
trap 'exit 143' TERM INT HUP

fail() {
  echo "run-check: $1" >&2
  tail -n 40 "$scratch/run.log" >&2
  exit 1
}

# Prints "<answer> <pid>": the socket's answer to ping and the pid of the process that answered,
# when that process belongs to the session `runner` leads. Prints nothing otherwise.
ping_own() {
  python3 - "$socket" "$runner" <<'PY' || true
import os, socket, struct, sys
with socket.socket(socket.AF_UNIX) as s:
    s.settimeout(5)
    s.connect(sys.argv[1])
    pid = struct.unpack("3i", s.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))[0]
    if os.getsid(pid) != int(sys.argv[2]):
        sys.exit("the socket answered from a process this check did not start")
    s.sendall(b'{"op":"ping"}\n')
    answer = s.makefile().readline().strip()
    if answer:
        print(answer, pid)
PY
}

reply=""
deadline=$((SECONDS + answer_limit_s))
while ((SECONDS < deadline)); do
  if [[ -S "$socket" ]]; then
    reply=$(ping_own)
    [[ -n "$reply" ]] && break
  fi
  kill -0 "$runner" 2>/dev/null || break
  sleep 1
done
[[ -n "$reply" ]] || fail "the application did not answer on its companion socket"
program=${reply##* }
echo "run-check: companion socket answered ${reply% *}"

kill -TERM "$program" || fail "the application (pid $program) was gone before SIGTERM"
deadline=$((SECONDS + quit_limit_s))
while kill -0 "$runner" 2>/dev/null && ((SECONDS < deadline)); do
  sleep 0.2
done
if kill -0 "$runner" 2>/dev/null; then
  end_own
  fail "the application (pid $program) had not ended ${quit_limit_s} s after SIGTERM; its session was killed"
fi
status=0
wait "$runner" || status=$?
if ((status != 0)) || [[ -e "$socket" ]]; then
  fail "after SIGTERM the exit status was $status and the socket was $([[ -e $socket ]] && echo left || echo removed)"
fi
echo "run-check: the application (pid $program) ended cleanly on SIGTERM"
