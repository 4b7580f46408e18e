#!/bin/sh
# Builds the program and starts it on the bundled definition files.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
build=${MIRELO_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRELO_BUILD_TESTS=OFF -DMIRELO_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"
exec "$build/src/mirelo" --module-dir "$PWD/modules" "$@"
