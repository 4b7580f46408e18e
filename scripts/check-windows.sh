#!/bin/sh
# Compiles every source file of src/ and tools/ for 64-bit Windows (MinGW-w64, syntax only), so that a
# POSIX or Linux call outside a platform unit fails the build here rather than on a Windows machine.
# Qt's headers are the same on both systems; the Debian ones are used, with what Qt's win32-g++ build
# defines. The generated build-configuration header comes from an ordinary configure of the tree.
# Exits non-zero when any file fails; prints one summary line. With file arguments, checks only those.
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)

cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "installing the MinGW-w64 cross compiler"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends g++-mingw-w64-x86-64-posix
fi

qt=/usr/include/x86_64-linux-gnu/qt5
[ -d "$qt/QtCore" ] || { echo "check-windows: Qt 5 headers missing ($qt); run scripts/install-deps.sh"; exit 1; }

build=${MIRELO_WINCHECK_BUILD_DIR:-build-check-windows}
case $build in /*) ;; *) build="$root/$build" ;; esac
if [ ! -f "$build/src/core/app/build_config.h" ] || [ CMakeLists.txt -nt "$build/src/core/app/build_config.h" ] ||
    [ src/core/app/build_config.h.in -nt "$build/src/core/app/build_config.h" ]; then
    mkdir -p "$build"
    cmake -S . -B "$build" -DMIRELO_BUILD_TESTS=OFF -DMIRELO_BUILD_BENCH=OFF >"$build/configure.log" 2>&1 || {
        cat "$build/configure.log"; echo "check-windows: configure failed"; exit 1; }
fi

# What qmake's win32-g++ build and CMake's Qt targets define, with the project's own definitions
# (cmake/MireloWarnings.cmake).
flags="-std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic
 -DUNICODE -D_UNICODE -DWIN32 -DMINGW_HAS_SECURE_API=1 -DQT_NEEDS_QMAIN
 -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -DQT_NETWORK_LIB -DQT_SERIALPORT_LIB -DQT_TESTLIB_LIB
 -DQT_NO_KEYWORDS -DQT_USE_QSTRINGBUILDER -DQT_DISABLE_DEPRECATED_BEFORE=0x050F00
 -I$root/src/core -I$build/src/core -I$root/src/gui -I$root/src/cli -I$root/src -I$root/tools/devsim
 -isystem $qt -isystem /usr/lib/x86_64-linux-gnu/qt5/mkspecs/win32-g++"
for module in QtCore QtGui QtWidgets QtNetwork QtSerialPort QtTest; do
    flags="$flags -isystem $qt/$module"
done

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT INT TERM

# MinGW-w64 carries a few POSIX headers that Visual C++ lacks; found first, these stand-ins make an
# unguarded include of one fail here as it would there.
mkdir "$logs/posix-only" "$logs/posix-only/sys"
for header in unistd.h dirent.h strings.h sys/time.h; do
    echo "#error \"<$header> is POSIX only: keep the call in a platform unit behind Q_OS_WIN\"" \
        >"$logs/posix-only/$header"
done
flags="-I$logs/posix-only $flags"
export cxx flags logs

# Each failing file leaves its compiler output in the log folder; every file is tried.
if [ $# -gt 0 ]; then
    printf '%s\n' "$@" >"$logs/files"
else
    find src tools -name '*.cpp' | sort >"$logs/files"
fi
xargs -P 2 -I '{}' sh -c '
    name=$(echo "$1" | tr / _)
    $cxx $flags "$1" >"$logs/$name.out" 2>&1 || mv "$logs/$name.out" "$logs/$name.failed"
' sh '{}' <"$logs/files"

total=$(wc -l <"$logs/files")
failed=$(find "$logs" -name '*.failed' | wc -l)
# Compiler output of every file that has any: the errors, and the warnings our code has only on Windows.
for log in $(find "$logs" -name '*.out' -size +0 -o -name '*.failed' | sort); do
    head -n 30 "$log"
done
warnings=$(cat "$logs"/*.out "$logs"/*.failed 2>/dev/null | grep -c 'warning:' || true)
if [ "$failed" -ne 0 ]; then
    echo "check-windows: $failed of $total files fail to compile for Windows ($warnings warnings):"
    find "$logs" -name '*.failed' -exec basename {} .failed \; | sort | sed 's/^/  /'
    exit 1
fi
echo "check-windows: all $total files compile for Windows (x86_64-w64-mingw32, syntax only), $warnings warnings"
