#!/usr/bin/env bash
# Installs the Debian packages the build needs; touches apt only when something is missing.
set -euo pipefail

# clang 19 builds the libFuzzer targets: clang 14's concepts cannot compile libstdc++ 12's
# std::expected; libclang-rt-19-dev holds its fuzzer and sanitizer runtimes, llvm-19 the
# symbolizer for readable crash reports.
packages=(cmake ninja-build g++ pkg-config libicu-dev libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev clang-19 libclang-rt-19-dev llvm-19)
# The X11 desktop backend, and the display tests: a virtual X server, outside clipboard clients,
# a window tool and the notification program the backend runs.
packages+=(libx11-dev libxfixes-dev xvfb xclip xsel xdotool libnotify-bin)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if ((${#missing[@]} > 0)); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
