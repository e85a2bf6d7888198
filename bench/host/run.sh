#!/usr/bin/env bash
# Host benchmarks (by hand, never in CI): cold start to the first byte of "/", resident memory at
# rest and after serving the page, static throughput/latency beside nginx serving the same tree from
# disk, and the size of Velune.exe when build/windows is built; each beside its target.
#   bench/host/run.sh [host-binary [other-host-binary ...]]   (more binaries: measured in the same run)
# Needs root for the network namespace, wrk and nginx-light. ROUNDS=n sets the rounds per case (3).
set -euo pipefail
cd "$(dirname "$0")/../.."
bins=("${@:-build/linux/host/velune}")
for bin in "${bins[@]}"; do
  [[ -x $bin ]] || { echo "build first: scripts/build.sh ($bin)" >&2; exit 1; }
done
command -v wrk >/dev/null && command -v nginx >/dev/null || { echo "needs: apt-get install wrk nginx-light" >&2; exit 1; }
exec unshare -n sh -c 'ip link set lo up && exec node bench/host/bench.mjs "$@"' sh "${bins[@]}"
