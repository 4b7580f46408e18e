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
# Configured again whenever a CMake file changed since, so that new targets bring their flags.
if [ ! -f "$build/compile_commands.json" ] ||
    [ -n "$(find . -path ./build\* -prune -o \( -name CMakeLists.txt -o -name '*.cmake' -o -name '*.in' -o -name check-windows.sh \) \
        -newer "$build/compile_commands.json" -print | head -n 1)" ]; then
    mkdir -p "$build"
    # A debug configuration, so that the code inside assertions is checked too.
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DMIRELO_BUILD_TESTS=OFF -DMIRELO_BUILD_BENCH=OFF \
        >"$build/configure.log" 2>&1 || {
        cat "$build/configure.log"; echo "check-windows: configure failed"; exit 1; }
fi

# What qmake's win32-g++ build defines, then the definitions and include folders of every target as the
# configure wrote them (the Qt modules' own, the project's, and those of single targets).
# A quoted value stands in the file as \\\" (escaped for the shell, then for JSON); values hold no blanks.
project_flags=$(grep -o -e '-D[A-Za-z0-9_]*\(=[^ ]*\)\?' -e '-I[^ "]*' "$build/compile_commands.json" |
    sed 's/\\\\\\"/"/g' | grep -v '_EXPORTS$' | sort -u | tr '\n' ' ')
# The headers of the KDE Frameworks libraries in use (the support bundle's archive library), portable Qt
# code like Qt's own.
kf5_flags=$(grep -o -e '-isystem /usr/include/KF5[^ "]*' "$build/compile_commands.json" | sort -u | tr '\n' ' ')
flags="-std=c++17 -fsyntax-only -Wall -Wextra -Wpedantic
 -DUNICODE -D_UNICODE -DWIN32 -DMINGW_HAS_SECURE_API=1 -DQT_NEEDS_QMAIN
 $project_flags $kf5_flags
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
