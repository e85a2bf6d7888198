#!/usr/bin/env bash
# Configures and builds the host, the relay and the C++ tests for Linux (build/linux).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset linux "$@" >/dev/null
cmake --build --preset linux -j "$(nproc)"
