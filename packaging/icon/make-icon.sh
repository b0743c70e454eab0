#!/usr/bin/env bash
# Draws the program's icon with ImageMagick: qelvo.png (256 px, for the desktop menu) and
# qelvo.ico (16 to 256 px, for the Windows program). Both are committed; run this again only
# when the picture changes.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
draw() {  # draw SIZE OUT: the picture at 256 px, scaled to SIZE
    convert -size 256x256 xc:none \
        -fill '#1f6fb2' -draw 'roundrectangle 8,8 248,248 44,44' \
        -fill none -stroke white -strokewidth 22 -draw 'circle 118,118 118,52' \
        -draw 'line 152,152 204,204' \
        -stroke '#ffd23f' -strokewidth 20 -draw 'polyline 84,120 110,146 160,92' \
        -resize "$1x$1" "$2"
}
draw 256 qelvo.png
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for s in 16 24 32 48 64 256; do draw "$s" "$tmp/$s.png"; done
convert "$tmp"/16.png "$tmp"/24.png "$tmp"/32.png "$tmp"/48.png "$tmp"/64.png "$tmp"/256.png qelvo.ico
