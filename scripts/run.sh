#!/bin/sh
# Installs what is missing, builds the program and opens it.
set -eu

cd "$(dirname "$0")/.."
BUILD=${LW_BUILD_ROOT:-$(pwd)/build}/release

scripts/install-deps.sh
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc 2>/dev/null || echo 2)" --target loopwright10
exec "$BUILD/bin/loopwright10" "$@"
