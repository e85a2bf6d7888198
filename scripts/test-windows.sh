#!/usr/bin/env bash
# Cross-builds Velune.exe for the wine tests and its stand-in Edge (build/windows-tests, never
# shipped), makes a fresh wine prefix, and runs each wine test file in a network namespace of its
# own with a wineserver of its own.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows-wine-tests >/dev/null
cmake --build --preset windows-wine-tests -j "$(nproc)"

run=$(mktemp -d /tmp/velune-wine-XXXXXX)
export WINEPREFIX="$run/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
# Wine names no owning process for any socket; this build may take such rows as the user's own.
export VELUNE_WINE_UNOWNED_ROWS_ARE_OURS=1
# A space and an accent in LOCALAPPDATA carry the wide paths and the command-line quoting.
export VELUNE_WINE_LOCALAPPDATA="$run/Données locales"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$run"
}
trap cleanup EXIT

# Wine rebuilds LOCALAPPDATA from the user's shell folder at every session start, so the folder is
# set there rather than in the environment.
echo "creating a fresh wine prefix"
mkdir -p "$VELUNE_WINE_LOCALAPPDATA"
wineboot --init >/dev/null 2>&1
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
  /v 'Local AppData' /t REG_EXPAND_SZ /d "Z:${VELUNE_WINE_LOCALAPPDATA//\//\\}" /f >/dev/null 2>&1
wineserver -w

# The wineserver creates the sockets, so it must live in the test's namespace; one file at a time.
ns=(unshare -n)
[[ $(id -u) -eq 0 ]] || ns=(unshare -rn)
for f in tests/wine/*.test.mjs; do
  "${ns[@]}" sh -c '
    ip link set lo up && wineserver -p >/dev/null 2>&1 || exit 1
    node --test "$1"; rc=$?
    wineserver -k >/dev/null 2>&1; wineserver -w
    exit $rc' sh "$f"
done
