#!/usr/bin/env bash
# Outside checks of Quivra: builds the X helper, then runs every scenario against the given
# program under a private Xvfb + openbox, D-Bus session and throwaway HOME.
#   bench/outside/run-all.sh <path to quivra_desktop> [scenario prefix ...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=${1:?usage: run-all.sh <path to quivra_desktop> [scenario ...]}
shift
[[ -x "$program" ]] || { echo "run-all: $program is not an executable" >&2; exit 2; }
out="$here/../../build/outside"
mkdir -p "$out"
if [[ ! -x "$out/xq" || "$here/xq.cpp" -nt "$out/xq" ]]; then
  g++ -O2 -std=c++17 -o "$out/xq" "$here/xq.cpp" -lX11 -lX11-xcb -lxcb -lXfixes
fi
# D-Bus daemon chatter goes to a log; the scenario lines go to stdout.
exec env QUIVRA_XQ="$out/xq" dbus-run-session -- python3 "$here/outside.py" "$program" "$@" 3>&1 >"$out/last-run.log" 2>&1
