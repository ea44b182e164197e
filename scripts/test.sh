#!/bin/sh
# Installs what the build and the tests need, builds everything and runs every test
# headless (end-to-end tests bring up their own Xvfb and window manager).
#   scripts/test.sh [--sanitize]   (--sanitize: an ASan + UBSan build in build/sanitize)
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test

dir=build/test
options="-DCMAKE_BUILD_TYPE=RelWithDebInfo"
if [ "${1:-}" = "--sanitize" ]; then
  dir=build/sanitize
  options="-DCMAKE_BUILD_TYPE=Debug -DKORVI_SANITIZE=ON"
  # WebKit's own processes are not instrumented; only ours are checked.
  export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
# shellcheck disable=SC2086
cmake -S . -B "$dir" -DKORVI_BUILD_TESTS=ON $options
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j2
# The panel kit (sdk/): its own tests and type check, with the locked development tools.
(cd sdk && npm ci --no-audit --no-fund && npm test)
