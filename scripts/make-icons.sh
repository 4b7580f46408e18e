#!/bin/sh
# Renders the icons, the program icon and the splash from their SVG sources in resources/icons/ into the
# PNGs that the program compiles in and installs. The PNGs are committed, so a build needs no converter;
# run this after changing an SVG. Needs rsvg-convert (Debian package librsvg2-bin).
set -eu
cd "$(dirname "$0")/../resources"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing: apt-get install librsvg2-bin" >&2; exit 1; }
render() { # source, pixel size, target
    rsvg-convert -w "$2" -h "$2" "$1" -o "$3"
}
for svg in icons/*.svg; do
    name=$(basename "$svg" .svg)
    case $name in mirelo|splash) continue ;; esac
    # The glyphs are drawn on a 16-pixel grid: 16 and 32 px (and the @2x forms) land on whole pixels.
    for size in 16 24 32; do
        mkdir -p "icons/${size}x${size}"
        render "$svg" "$size" "icons/${size}x${size}/$name.png"
        render "$svg" $((size * 2)) "icons/${size}x${size}/$name@2x.png"
    done
    # The resource the program names (":/<name>.png") is the 32-pixel form, with its @2x beside it.
    cp "icons/32x32/$name.png" "$name.png"
    cp "icons/32x32/$name@2x.png" "$name@2x.png"
done
# The program icon: the window icon and the sizes a desktop's icon theme looks for.
for size in 16 24 32 48 64 128 256; do
    mkdir -p "icons/hicolor/${size}x${size}"
    render icons/mirelo.svg "$size" "icons/hicolor/${size}x${size}/mirelo.png"
done
render icons/mirelo.svg 64 icon.png
render icons/mirelo.svg 128 icon@2x.png
rsvg-convert -w 480 -h 280 icons/splash.svg -o splash.png
rsvg-convert -w 960 -h 560 icons/splash.svg -o splash@2x.png
# The resource list: every PNG at the root and in the sized folders, and the help pages under ":/help/".
{
    echo '<!DOCTYPE RCC>'
    echo '<RCC version="1.0">'
    echo '<qresource prefix="/">'
    for f in *.png icons/16x16/*.png icons/24x24/*.png icons/32x32/*.png; do echo "    <file>$f</file>"; done
    echo '</qresource>'
    echo '<qresource prefix="/help">'
    for f in help/*.html; do echo "    <file alias=\"$(basename "$f")\">$f</file>"; done
    echo '</qresource>'
    echo '</RCC>'
} > resources.qrc
echo "icons rendered, resources.qrc written"
