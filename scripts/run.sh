#!/usr/bin/env bash
# Sets up, builds and starts Velune: the host serves the page on http://127.0.0.1:37654/ and opens
# it in a browser window, saying where it serves and which browser it started; it ends by itself once
# that window has been closed for 20 seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/linux/host/velune
