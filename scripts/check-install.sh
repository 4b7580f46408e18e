#!/bin/sh
# Installs a build into a staging folder (DESTDIR) and checks that everything lands where a Debian desktop
# looks for it: the programs, the shipped definitions (which the installed programs must find on their
# own), the program icon in the hicolor theme, the menu entry and the software-centre description.
#
#   sh scripts/check-install.sh [BUILD_DIR]      default build-release; the build must be complete
#
# desktop-file-validate (desktop-file-utils) and appstreamcli (appstream) are used when installed.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build-release}
prefix=/usr
stage=$(mktemp -d "${TMPDIR:-/tmp}/mirelo-install.XXXXXX")
trap 'rm -rf "$stage"' EXIT INT TERM
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix" >"$stage.log" 2>&1 || {
    cat "$stage.log" >&2
    rm -f "$stage.log"
    exit 1
}
rm -f "$stage.log"
root="$stage$prefix"
app=example.quarlen.mirelo
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
need() {
    [ -e "$root/$1" ] && echo "ok: $prefix/$1" || fail "missing $prefix/$1"
}

need bin/mirelo
need bin/mirelo-cli
need share/mirelo/modules/modules.ini
for size in 16 24 32 48 64 128 256; do
    need "share/icons/hicolor/${size}x${size}/apps/mirelo.png"
done
need share/icons/hicolor/scalable/apps/mirelo.svg
need "share/applications/$app.desktop"
need "share/metainfo/$app.metainfo.xml"
[ -e "$root/bin/modules" ] && fail "definitions installed among the programs ($prefix/bin/modules)"

# The icon sizes are what their folders say.
if command -v identify >/dev/null; then
    for size in 16 24 32 48 64 128 256; do
        got=$(identify -format '%wx%h' "$root/share/icons/hicolor/${size}x${size}/apps/mirelo.png" 2>/dev/null || true)
        [ "$got" = "${size}x${size}" ] || fail "icon of ${size}x${size} is $got"
    done
fi
# The menu entry starts a program that is installed and names an icon that is.
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$root/share/applications/$app.desktop")
icon_name=$(sed -n 's/^Icon=//p' "$root/share/applications/$app.desktop")
[ -x "$root/bin/$exec_name" ] || fail "the menu entry starts '$exec_name', which is not installed"
[ -e "$root/share/icons/hicolor/48x48/apps/$icon_name.png" ] || fail "the menu entry's icon '$icon_name' is not installed"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$root/share/applications/$app.desktop" && echo "ok: desktop-file-validate" ||
        fail "desktop-file-validate"
else
    echo "skipped: desktop-file-validate (desktop-file-utils not installed)"
fi
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$root/share/metainfo/$app.metainfo.xml" >/dev/null &&
        echo "ok: appstreamcli validate" || fail "appstreamcli validate"
else
    echo "skipped: appstreamcli validate (appstream not installed)"
fi

# The installed programs find the installed definitions by themselves, with settings of their own.
home="$stage/home"
mkdir -p "$home"
devices=$(HOME="$home" XDG_CONFIG_HOME="$home" XDG_DATA_HOME="$home" "$root/bin/mirelo-cli" devices 2>&1) ||
    fail "installed mirelo-cli lists no devices: $devices"
[ -n "$devices" ] && echo "ok: installed mirelo-cli finds the definitions ($(echo "$devices" | head -n 1), ...)"
# The windowed program reads the device list of the definitions while it builds its window; its debug
# log shows what it read. (A missing folder goes to the error report and the exception log instead.)
HOME="$home" XDG_CONFIG_HOME="$home" XDG_DATA_HOME="$home" QT_QPA_PLATFORM=offscreen \
    timeout 5 "$root/bin/mirelo" --loglevel debug --logfile "$home/mirelo.log" >/dev/null 2>&1 || true
if grep -q "read section \[modules\]" "$home/mirelo.log" 2>/dev/null; then
    echo "ok: installed mirelo finds the definitions"
else
    fail "installed mirelo does not find the definitions (see its exception log)"
fi
[ $status -eq 0 ] && echo "install check passed" || echo "install check FAILED"
exit $status
