#!/usr/bin/env bash
# Host benchmarks (by hand, never in CI): cold start to the first byte of "/", resident memory after
# serving the page, and static throughput/latency beside nginx serving the same tree from disk.
#   bench/host/run.sh [host-binary]      (needs root for the network namespace; wrk and nginx-light)
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=${1:-build/linux/host/velune}
[[ -x $bin ]] || { echo "build first: scripts/build.sh" >&2; exit 1; }
command -v wrk >/dev/null && command -v nginx >/dev/null || { echo "needs: apt-get install wrk nginx-light" >&2; exit 1; }
exec unshare -n sh -c 'ip link set lo up && exec node bench/host/bench.mjs "$0"' "$bin"
