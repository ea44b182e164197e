#!/bin/sh
# Installs what the program needs, builds it and starts it.
#   scripts/run.sh [extra CMake options, e.g. -DKORVI_PANEL_URL=https://example.org/]
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DKORVI_BUILD_TESTS=OFF "$@"
cmake --build build/release -j"$(nproc)" --target korvi-waste-management
exec build/release/bin/korvi-waste-management
