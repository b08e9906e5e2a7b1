#!/usr/bin/env bash
# Installs what is missing, builds the front end and the optimised desktop program, and starts it
# on this session's X11 display. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" ]]; then
  echo "Quivra needs an X11 display and DISPLAY is not set. Start it from a graphical session" \
    "(under Wayland, one with XWayland)." >&2
  exit 1
fi

scripts/setup-deps.sh
npm --prefix web run build
# The shipped program refuses to build without the front end it embeds.
cmake --preset release -DQUIVRA_REQUIRE_WEB_DIST=ON
cmake --build --preset release --target quivra_desktop -j"$(nproc)"
exec build/release/desktop/main/quivra_desktop "$@"
