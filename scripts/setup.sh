#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine (as root, or through sudo), then the
# page toolchain from the lock file. Packages already present are not fetched again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config git ca-certificates
  libboost-dev nlohmann-json3-dev libssl-dev libsqlite3-dev libpq-dev prometheus-cpp-dev zlib1g-dev
  libgtest-dev googletest clang-format
  iproute2 util-linux curl
)
if [[ "${1:-}" == "--tests" ]]; then
  # Browser tests, the Windows cross build and its tests under wine, the sanitizer build and fuzzing,
  # a PostgreSQL server for the relay's, what builds and checks the relay's package, and wrk for the
  # relay's benchmarks.
  packages+=(chromium g++-mingw-w64-x86-64-posix wine64 wine clang libclang-rt-14-dev postgresql wrk)
  packages+=(fakeroot systemd binutils)
  # The phones' engines: Firefox ESR (WebDriver BiDi) and WebKitGTK (WebKitWebDriver, MiniBrowser in
  # its own X server).
  packages+=(firefox-esr webkit2gtk-driver xvfb xauth)
fi
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

npm ci --no-audit --no-fund --loglevel=error
