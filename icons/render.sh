#!/bin/sh
# Regenerates every icon rendition from icon.svg. The results are committed,
# so the build never needs these tools; run this after changing the artwork.
# Needs: rsvg-convert (librsvg2-bin), icotool (icoutils).
# The window's icon list is made from 32x32.png, 128x128.png and 128x128@2x.png as the program
# starts (config/window_icons.cpp).
set -eu

cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

render() { rsvg-convert --width "$1" --height "$1" --format png icon.svg --output "$2"; }

render 32 32x32.png
render 128 128x128.png
render 256 128x128@2x.png
render 512 icon.png

# Small sizes as BMP for old readers; 256 stays PNG-compressed.
render 16 "$tmp/16.png"
render 48 "$tmp/48.png"
icotool --create --output icon.ico "$tmp/16.png" 32x32.png "$tmp/48.png" --raw=128x128@2x.png
