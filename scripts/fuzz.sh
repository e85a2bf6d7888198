#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan and UBSan: the sanitize preset) and runs each for
# SECONDS (default 60) from its seed corpus in fuzz/corpus; names after SECONDS pick targets. One line
# per target: executions, coverage and the result. Crashing, leaking and hanging inputs are kept under
# fuzz-results/<target>/; the script fails when any target found one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/fuzz.sh [SECONDS [TARGET...]]" >&2; exit 2; }
shift $(($# > 0 ? 1 : 0))
targets=("$@")
if ((${#targets[@]} == 0)); then
  for seeds in fuzz/corpus/*/; do targets+=("$(basename "$seeds")"); done
fi

packages=(clang libclang-rt-14-dev cmake libboost-dev nlohmann-json3-dev libssl-dev libsqlite3-dev libpq-dev libgtest-dev)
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

cmake --preset sanitize >/dev/null
cmake --build build/sanitize -j "$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

results=fuzz-results
mkdir -p "$results"
# One target's run; its line goes to the target's folder and is printed in order once all are done.
fuzz_one() {
  local name=$1 seeds=fuzz/corpus/$1 binary=build/sanitize/fuzz/$1 line=$results/$1/.line
  # What the fuzzer learns stays in the build tree; the seeds in the repository stay as they are.
  local corpus=build/sanitize/fuzz-corpus/$name
  mkdir -p "$corpus" "$results/$name"
  rm -f "$line"
  if [[ ! -x "$binary" ]]; then
    echo "$name: not built" >"$line"
    return 1
  fi
  local log="$results/$name/last-run.log" started="$results/$name/.started"
  touch "$started"
  local status=0
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$results/$name/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  local runs cov ft found result
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  found=$(find "$results/$name" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) -newer "$started" | head -1)
  if ((status == 0)) && [[ -z "$found" ]]; then
    result=ok
  else
    result="FOUND ${found:-exit $status} (log: $log)"
  fi
  printf '%-15s %ss  runs %-10s coverage %-6s features %-7s %s\n' "$name" "$seconds" "${runs:-?}" "${cov:-?}" \
    "${ft:-?}" "$result" >"$line"
}

# Each target takes one core: as many at once as there are cores. A target's line says how it went.
for name in "${targets[@]}"; do
  while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n || true; done
  fuzz_one "$name" &
done
wait
failed=0
for name in "${targets[@]}"; do
  line=$results/$name/.line
  if [[ -f "$line" ]]; then cat "$line"; else echo "$name: no result"; fi
  [[ -f "$line" && $(cat "$line") == *" ok" ]] || failed=1
done
exit "$failed"
