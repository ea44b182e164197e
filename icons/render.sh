#!/bin/sh
# Regenerates every icon rendition from icon.svg. The results are committed,
# so the build never needs these tools; run this after changing the artwork.
# Needs: rsvg-convert (librsvg2-bin), icotool (icoutils), python3.
set -eu

cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

render() { rsvg-convert --width "$1" --height "$1" --format png icon.svg --output "$2"; }

render 32 32x32.png
render 128 128x128.png
render 256 128x128@2x.png
render 512 icon.png

# The window icon: the 32x32 rendition as raw straight-alpha RGBA.
python3 png_to_rgba.py 32x32.png 32x32.rgba

# Small sizes as BMP for old readers; 256 stays PNG-compressed.
render 16 "$tmp/16.png"
render 48 "$tmp/48.png"
icotool --create --output icon.ico "$tmp/16.png" 32x32.png "$tmp/48.png" --raw=128x128@2x.png
