#!/bin/sh
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz/ (our libraries instrumented for
# coverage, with AddressSanitizer and UndefinedBehaviorSanitizer; Qt as installed) and runs them.
#
#   sh scripts/fuzz.sh                     every target for 60 seconds
#   sh scripts/fuzz.sh TARGET [SECONDS]    one target (fuzz_pickle_reader, ...), or "all"
#
# Each run starts from the committed corpus tests/fuzz/corpus/<target>, the shipped definitions and the
# test fixtures; new inputs go to build-fuzz/corpus/<target>, a crashing input to
# build-fuzz/findings/<target>/. A line "<target>: <runs> runs, cov <n>, ft <n>, corpus <n>" sums up
# each run; the exit status is 1 when any target found a fault.
set -eu
cd "$(dirname "$0")/.."

target=${1:-all}
seconds=${2:-60}
build=${MIRELO_FUZZ_BUILD_DIR:-build-fuzz}
# Every fuzz_*.cpp of tests/fuzz is a target of the same name.
targets=$(for f in tests/fuzz/fuzz_*.cpp; do basename "$f" .cpp; done)
if [ "$target" != all ]; then
    case " $(echo $targets) " in
    *" $target "*) targets=$target ;;
    *) echo "fuzz.sh: no target $target (have: $(echo $targets))" >&2; exit 2 ;;
    esac
fi

if ! command -v clang++ >/dev/null 2>&1; then
    echo "fuzz.sh: clang++ is needed (apt-get install clang libclang-rt-14-dev)" >&2
    exit 2
fi
launcher=
if command -v ccache >/dev/null 2>&1; then
    launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
if [ ! -f "$build/build.ninja" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMIRELO_BUILD_FUZZ=ON -DMIRELO_BUILD_TESTS=OFF -DMIRELO_BUILD_BENCH=OFF $launcher >/dev/null
fi
# The sources include the precompiled headers through -include, as ccache needs to cache them.
# shellcheck disable=SC2086
CCACHE_BASEDIR=$(pwd) CCACHE_SLOPPINESS=pch_defines,time_macros cmake --build "$build" -j"${MIRELO_FUZZ_JOBS:-2}" --target $targets

# Seed folders besides the committed corpus, per target.
seeds() {
    case $1 in
    fuzz_ini_reader) echo modules tests/fixtures/ini tests/fixtures/modules/basic tests/fixtures/operations ;;
    fuzz_json_reader | fuzz_saved_file | fuzz_pickle_reader) echo tests/fixtures/files ;;
    esac
}

# An undefined-behaviour finding ends the run like a crash, so that it is reported and kept.
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
for t in $targets; do
    corpus=$build/corpus/$t
    findings=$build/findings/$t
    log=$build/logs/$t.log
    mkdir -p "$corpus" "$findings" "$build/logs"
    committed=tests/fuzz/corpus/$t
    [ -d "$committed" ] || committed=
    # shellcheck disable=SC2046
    if "$build/tests/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" $committed $(seeds "$t") \
        >"$log" 2>&1; then
        result=ok
    else
        result="FAULT (see $log and $findings/)"
        status=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
    cov=$(echo "$last" | sed -n 's/.* cov: \([0-9]*\).*/\1/p')
    ft=$(echo "$last" | sed -n 's/.* ft: \([0-9]*\).*/\1/p')
    corp=$(echo "$last" | sed -n 's/.* corp: \([0-9]*\).*/\1/p')
    echo "$t: ${runs:-?} runs, cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}: $result"
done
exit $status
