#!/usr/bin/env bash
# Draws the launcher's icon (a gold "Q" on a dark round badge) with ImageMagick and
# writes it, at 16, 32 and 48 pixels, as a Windows icon file.
# Usage: scripts/make-launcher-icon.sh OUT_ICO
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 256x256 xc:none \
  -fill '#1b2a44' -stroke '#d8a840' -strokewidth 14 -draw 'circle 128,128 128,12' \
  -fill '#f0c860' -stroke none -font DejaVu-Sans-Bold -pointsize 170 -gravity center -annotate +0+6 'Q' \
  "$work/badge.png"
for size in 16 32 48; do convert "$work/badge.png" -resize ${size}x${size} "$work/icon-$size.png"; done
convert "$work/icon-16.png" "$work/icon-32.png" "$work/icon-48.png" "$out"
