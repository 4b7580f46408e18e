#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test on the
# offscreen platform. The tests run inside a private network namespace with only loopback up when the
# machine allows it, so nothing they send can leave the machine. Exits non-zero on any failure.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
sh scripts/check-layers.sh
build=${MIRELO_TEST_BUILD_DIR:-build-test}
# A compiler cache, when the machine has one, makes a rebuild of an unchanged tree nearly free (in the same
# build folder: the precompiled headers differ from folder to folder).
launcher=""
if command -v ccache >/dev/null 2>&1; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
    CCACHE_BASEDIR=$PWD
    # The sources include the precompiled headers (which ccache can cache only so) through -include.
    CCACHE_SLOPPINESS=pch_defines,time_macros
    export CCACHE_BASEDIR CCACHE_SLOPPINESS
fi
# Line tables are all that the sanitizers' reports need, and lld links the hundred-odd test programs in a
# fraction of the default linker's time: together they take about a third off a clean build. Our libraries
# are shared ones here, so that each program's link has little left to do (the shipped build links them
# statically), and the common headers are precompiled (the default).
fast="-DCMAKE_CXX_FLAGS_DEBUG=-g1 -DMIRELO_SHARED_LIBS=ON"
if command -v ld.lld >/dev/null 2>&1; then
    fast="$fast -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRELO_SANITIZE=ON -DMIRELO_BUILD_BENCH=ON $launcher $fast
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest="ctest --test-dir $build --output-on-failure --timeout 300 -j $(nproc)"
if unshare -n sh -c 'ip link set lo up' >/dev/null 2>&1; then
    echo "running the tests in a private network namespace (loopback only)"
    exec unshare -n sh -c "ip link set lo up && $run_ctest"
fi
echo "no private network namespace available: running the tests directly"
exec $run_ctest
