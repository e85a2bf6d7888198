#!/usr/bin/env bash
# Benchmark, run by hand (never by the test command): Velune.exe size and start to first byte under
# wine, beside the Linux host. Expects build/windows-tests (the wine tests' build of Velune.exe, which
# can tell its own connections under wine) and build/linux to be built.
set -euo pipefail
cd "$(dirname "$0")/../.."

run=$(mktemp -d /tmp/velune-bench-wine-XXXXXX)
export WINEPREFIX="$run/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
export VELUNE_WINE_LOCALAPPDATA="$run/local"
export VELUNE_WINE_UNOWNED_ROWS_ARE_OURS=1
trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; rm -rf "$run"' EXIT
mkdir -p "$VELUNE_WINE_LOCALAPPDATA"
wineboot --init >/dev/null 2>&1
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders' \
  /v 'Local AppData' /t REG_EXPAND_SZ /d "Z:${VELUNE_WINE_LOCALAPPDATA//\//\\}" /f >/dev/null 2>&1
wineserver -w

ns=(unshare -n)
[[ $(id -u) -eq 0 ]] || ns=(unshare -rn)
"${ns[@]}" sh -c '
  ip link set lo up && wineserver -p >/dev/null 2>&1 || exit 1
  node bench/windows/startup.mjs; rc=$?
  wineserver -k >/dev/null 2>&1; wineserver -w
  exit $rc'
