#!/usr/bin/env bash
# Installs the Debian packages the build needs; touches apt only when something is missing.
set -euo pipefail

# clang 19 builds the libFuzzer targets: clang 14's concepts cannot compile libstdc++ 12's
# std::expected; libclang-rt-19-dev holds its fuzzer and sanitizer runtimes, llvm-19 the
# symbolizer for readable crash reports.
packages=(cmake ninja-build g++ pkg-config libicu-dev libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev clang-19 libclang-rt-19-dev llvm-19)
# The desktop application: X11 clipboard and windows, GTK 3 + WebKitGTK, tray, global shortcuts,
# notifications, the embedded front end (Brotli), the test host (cpp-httplib), checksums (libssl),
# the alert's countdown bar (shaped X windows: Xext).
packages+=(libx11-dev libx11-xcb-dev libxfixes-dev libxtst-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  libayatana-appindicator3-dev libkeybinder-3.0-dev libnotify-bin libbrotli-dev libcpp-httplib-dev
  libssl-dev libxext-dev)
# Tests: a virtual X server and outside clipboard clients, Python for the sidecar scripts, Debian's
# Chromium for the front end's browser tests (never a browser download).
packages+=(xvfb xauth xclip xsel xdotool python3 chromium)
# The desktop bench's alert row also runs under a window manager and a compositor.
packages+=(openbox xcompmgr)

# The front-end toolchain needs Node 18.20 or later with npm; Debian 12's own will do. A newer
# Node from elsewhere is kept as it is.
node_usable() {
  command -v node >/dev/null && command -v npm >/dev/null &&
    node -e 'const [a, b] = process.versions.node.split(".").map(Number);
      process.exit(a > 18 || (a === 18 && b >= 20) ? 0 : 1)'
}
node_usable || packages+=(nodejs npm)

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

# Front-end packages, again whenever the lock file changed since the last install.
web_dir="$(cd "$(dirname "$0")/.." && pwd)/web"
if [[ ! -f "$web_dir/node_modules/.package-lock.json" ||
  "$web_dir/package-lock.json" -nt "$web_dir/node_modules/.package-lock.json" ]]; then
  (cd "$web_dir" && npm ci --no-audit --no-fund)
fi
