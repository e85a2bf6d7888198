#!/usr/bin/env bash
# Cross-builds Velune.exe for the wine tests and its stand-in Edge (build/windows-tests, never
# shipped), makes a fresh wine prefix, and runs each wine test file in a network namespace of its
# own with a wineserver of its own, in parallel lanes.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset windows-wine-tests >/dev/null
cmake --build --preset windows-wine-tests -j "$(nproc)"

run=$(mktemp -d /tmp/velune-wine-XXXXXX)
export WINEPREFIX="$run/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
# Wine names no owning process for any socket; this build may take such rows as the user's own.
export VELUNE_WINE_UNOWNED_ROWS_ARE_OURS=1
cleanup() {
  for prefix in "$WINEPREFIX" "$run"/lane-*/prefix; do
    [[ -d "$prefix" ]] || continue
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1 || true
  done
  rm -rf "$run"
}
trap cleanup EXIT

echo "creating a fresh wine prefix"
wineboot --init >/dev/null 2>&1
wineserver -w

# Each lane of tests/support/lanes.mjs takes its own copy of the prefix, with an application folder
# of its own. Wine rebuilds LOCALAPPDATA from the user's shell folder at every session start, so the
# folder is set there rather than in the environment; a space and an accent in it carry the wide
# paths and the command-line quoting. The wineserver creates the sockets, so it lives in the file's
# namespace.
export VELUNE_WINE_RUN=$run
node tests/support/lanes.mjs \
  --setup '
    lane=$VELUNE_WINE_RUN/lane-$VELUNE_LANE
    mkdir -p "$lane/Données locales" && cp -a "$WINEPREFIX" "$lane/prefix"
    WINEPREFIX=$lane/prefix wine reg add "HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders" \
      /v "Local AppData" /t REG_EXPAND_SZ /d "Z:$(printf %s "$lane/Données locales" | tr / "\\\\")" /f >/dev/null 2>&1
    WINEPREFIX=$lane/prefix wineserver -w' \
  --run '
    lane=$VELUNE_WINE_RUN/lane-$VELUNE_LANE
    export WINEPREFIX=$lane/prefix VELUNE_WINE_LOCALAPPDATA="$lane/Données locales"
    wineserver -p >/dev/null 2>&1 || exit 1
    node --test "$1"; rc=$?
    wineserver -k >/dev/null 2>&1; wineserver -w
    exit $rc' \
  tests/wine/*.test.mjs
