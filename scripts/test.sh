#!/usr/bin/env bash
# Sets up, builds and runs every test: format checks, lint, C++ units (also under ASan and UBSan),
# each fuzz target briefly, page units, relay, the host over HTTP, the page in Chromium, and the
# Windows executable under wine.
set -euo pipefail
cd "$(dirname "$0")/.."
# Each stage says when it starts, so a slow run shows where its time went.
started=$SECONDS
stage() { echo "== $1 ($((SECONDS - started)) s)"; }
scripts/setup.sh --tests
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
node --test tests/page/

if compgen -G 'tests/relay/*.test.mjs' >/dev/null; then
  stage "relay"
  node --test tests/relay/
fi

# Each file that starts the host gets a network namespace of its own, so 127.0.0.1:37654 is never
# shared with another test or with a Velune the developer is running.
isolated() {
  local ns=(unshare -n)
  [[ $(id -u) -eq 0 ]] || ns=(unshare -rn)
  "${ns[@]}" sh -c 'ip link set lo up && exec "$@"' sh "$@"
}

stage "host over HTTP"
for f in tests/http/*.test.mjs; do isolated node --test "$f"; done

stage "page in Chromium"
for f in tests/browser/*.test.mjs; do
  [[ -e "$f" ]] || continue
  echo "-- $f ($((SECONDS - started)) s)"
  isolated node --test "$f"
done

if [[ -x scripts/test-windows.sh ]]; then
  stage "Windows executable under wine"
  scripts/test-windows.sh
fi
echo "All tests passed ($((SECONDS - started)) s)."
