#!/bin/sh
# Regenerates every PNG in this folder from its SVG, and resources.qrc.
#   NAME.svg     -> NAME.png (its own size) and NAME@2x.png (double size)
#   NAME.1x.svg  -> when present, NAME.png comes from it instead: a pixel-fitted
#                   drawing for the tiny sizes, while NAME.svg stays the smooth one
#   indicator10-14.svg -> also NAME@3x.png (48 px, the tray at twice the ratio)
#   nembra.svg   -> also nembra-32/48/64/128.png for the desktop entry
# Every PNG here is generated: stale ones are removed first.
# Needs rsvg-convert (Debian: librsvg2-bin). The build uses the committed PNGs.
set -eu
export LC_ALL=C
cd "$(dirname "$0")"

command -v rsvg-convert >/dev/null 2>&1 || {
    echo "render.sh: rsvg-convert not found (apt-get install -y librsvg2-bin)" >&2
    exit 1
}

rm -f -- *.png

for src in *.svg; do
    case "$src" in *.1x.svg) continue ;; esac
    name=${src%.svg}
    one=$src
    [ -f "$name.1x.svg" ] && one=$name.1x.svg
    rsvg-convert -z 1 -o "$name.png" "$one"
    rsvg-convert -z 2 -o "$name@2x.png" "$src"
done

# The notification-area pictures also come at 48 px, for a tray at twice the pixel ratio.
for name in indicator10 indicator11 indicator12 indicator13 indicator14; do
    rsvg-convert -z 3 -o "$name@3x.png" "$name.svg"
done

for size in 32 48 64 128; do
    rsvg-convert -w "$size" -h "$size" -o "nembra-$size.png" nembra.svg
done

{
    echo '<!DOCTYPE RCC>'
    echo '<RCC version="1.0">'
    echo '<qresource prefix="/">'
    for png in *.png; do
        echo "    <file alias=\"$png\">$png</file>"
    done
    echo '</qresource>'
    echo '</RCC>'
} > resources.qrc
