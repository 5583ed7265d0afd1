#!/usr/bin/env bash
# Writes the eight frames of examples/walk/: a walking figure, 32 x 48 pixels,
# on a transparent background (PNG with alpha), with black outlines and shaded
# colours, its feet on the bottom row. Needs ImageMagick's convert; running it
# again gives the same pictures.
set -euo pipefail
cd "$(dirname "$0")/walk"

# Per frame: the swing of the legs and arms, in pixels at the feet and hands.
swings=(0 4 7 4 0 -4 -7 -4)
for i in "${!swings[@]}"; do
    s=${swings[i]}
    convert -size 32x48 xc:none -stroke black -strokewidth 1 \
        -fill '#3050a0' -draw "polygon 13,30 18,30 $((16 + s)),47 $((12 + s)),47" \
        -fill '#284690' -draw "polygon 14,30 19,30 $((20 - s)),47 $((16 - s)),47" \
        -fill '#c83030' -draw "roundrectangle 10,15 21,31 3,3" \
        -fill '#f0b080' -draw "line 11,18 $((10 - s / 2)),28" -draw "line 20,18 $((21 + s / 2)),28" \
        -fill '#f0b080' -draw "circle 16,8 16,2" \
        -fill '#804020' -draw "path 'M 10,7 Q 16,-1 22,7 Z'" \
        -stroke none -fill '#303030' -draw "rectangle $((11 + s)),46 $((15 + s)),47" \
        -draw "rectangle $((15 - s)),46 $((19 - s)),47" \
        -strip -define png:exclude-chunks=date,time "PNG32:walk$((i + 1)).png"
done
