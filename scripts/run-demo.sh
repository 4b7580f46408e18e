#!/bin/sh
# Builds the program and the device simulator, starts the simulator as a demo 4471 transmitter serving
# TCP on 127.0.0.1, and starts the program on it with a settings store of its own (the user's settings are
# not touched). Press "Read device" to see the transmitter's pages. Closing the window stops the simulator.
#
#   MIRELO_DEMO_FAMILY=pe20 sh scripts/run-demo.sh    plays the PE-20 pager encoder instead
#   MIRELO_BUILD_DIR=...                               where to build (default: build-demo)
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
build=${MIRELO_BUILD_DIR:-build-demo}
family=${MIRELO_DEMO_FAMILY:-4471}
case $family in
    4471) device="Quarlen 4471 Transmitter" ;;
    pe20) device="Quarlen PE-20 Pager Encoder" ;;
    *) echo "MIRELO_DEMO_FAMILY is 4471 or pe20" >&2; exit 2 ;;
esac
launcher=""
if command -v ccache >/dev/null; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
    # The sources include the precompiled headers (which ccache can cache only so) through -include.
    CCACHE_SLOPPINESS=pch_defines,time_macros
    export CCACHE_SLOPPINESS
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRELO_BUILD_TESTS=OFF \
    -DMIRELO_BUILD_BENCH=OFF $launcher >/dev/null
cmake --build "$build" -j "$(nproc)" --target mirelo mirelo-devsim

demo=$(mktemp -d "${TMPDIR:-/tmp}/mirelo-demo.XXXXXX")
sim_pid=""
# The simulator ends by the signal, so its status is not the demo's: the demo ends with the program's.
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$demo"
}
trap cleanup EXIT INT TERM

# The simulator prints the address it listens on as its first line.
"$build/tools/devsim/mirelo-devsim" --family "$family" --link tcp-server --listen 127.0.0.1:0 \
    >"$demo/endpoint" &
sim_pid=$!
tries=0
while [ ! -s "$demo/endpoint" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "the device simulator did not start" >&2
        exit 1
    fi
    sleep 0.1
done
endpoint=$(head -n 1 "$demo/endpoint")
echo "demo $device listening on $endpoint"

# The program's own settings store, preset to the simulator: Qt keeps the settings of "Quarlen Ltd" in
# $XDG_CONFIG_HOME; enum values are stored as marked lists.
mkdir -p "$demo/config/Quarlen Ltd"
cat >"$demo/config/Quarlen Ltd/Quarlen Configuration Tool.conf" <<SETTINGS
[device]
name=$device
interface=mirelo, DeviceInterface, ETHERNET
mode=mirelo, DeviceIpMode, TCPSERVER
host=$endpoint
local=127.0.0.1:0
reset_before_read=mirelo, DeviceReset, NO
reset_after_write=mirelo, DeviceReset, YES
SETTINGS

status=0
XDG_CONFIG_HOME="$demo/config" "$build/src/mirelo" --module-dir "$PWD/modules" "$@" || status=$?
exit $status
