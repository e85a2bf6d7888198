#!/usr/bin/env bash
# Sets up, builds and runs every test: format checks, lint, C++ units (also under ASan and UBSan),
# each fuzz target briefly, page units, relay, the host over HTTP, the page in Chromium, and the
# Windows executable under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage says when it starts, and the run ends with a table of its stages and of its ten slowest
# test files, so every run shows where its time went.
started=$SECONDS
stages=()
stage() {
  stages+=("$SECONDS"$'\t'"$1")
  echo "== $1 ($((SECONDS - started)) s)"
}
report() {
  local ended=$SECONDS i from name next
  echo "Stage                                          seconds"
  for i in "${!stages[@]}"; do
    IFS=$'\t' read -r from name <<<"${stages[$i]}"
    next=${stages[$((i + 1))]:-$ended}
    printf '%-46s %5d\n' "$name" "$((${next%%$'\t'*} - from))"
  done
  if [[ -s "$VELUNE_TEST_REPORT" ]]; then
    echo "Slowest files                                  seconds"
    sort -t$'\t' -k2,2nr "$VELUNE_TEST_REPORT" | head -10 | awk -F'\t' '{ printf "%-46s %5.0f %s\n", $1, $2, $3 == "ok" ? "" : $3 }'
  fi
}
export VELUNE_TEST_REPORT=$PWD/build/test-report.tsv
mkdir -p build
: >"$VELUNE_TEST_REPORT"
trap report EXIT

stage "setup"
scripts/setup.sh --tests
stage "build"
scripts/build.sh

stage "format"
git ls-files -z -- '*.cpp' '*.hpp' | xargs -0 -r clang-format --dry-run -Werror
git ls-files -z -- '*.js' '*.mjs' '*.css' | xargs -0 -r npx prettier --check --log-level warn

stage "lint"
npx eslint --max-warnings 0 .

stage "C++ units"
ctest --preset linux -j "$(nproc)"

stage "C++ units under ASan and UBSan"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize -j "$(nproc)"

stage "fuzz targets, briefly"
scripts/fuzz.sh 10

stage "page units"
node --test --test-concurrency="$(nproc)" tests/page/

# The files that start programs run in parallel lanes (VELUNE_TEST_LANES, one per core by default),
# each file in a network namespace of its own: 127.0.0.1:37654 and the relay's ports are never
# shared with another file or with a Velune the developer is running.
stage "relay"
node tests/support/lanes.mjs tests/relay/*.test.mjs

stage "host over HTTP"
node tests/support/lanes.mjs tests/http/*.test.mjs

stage "page in Chromium"
node tests/support/lanes.mjs tests/browser/*.test.mjs

if [[ -x scripts/test-windows.sh ]]; then
  stage "Windows executable under wine"
  scripts/test-windows.sh
fi
echo "All tests passed ($((SECONDS - started)) s)."
