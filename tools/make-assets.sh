#!/usr/bin/env bash
# Regenerates the three asset files in assets/ from their sources in art/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
for tool in rsvg-convert c++ convert; do
  command -v "$tool" >/dev/null || { echo "make-assets: '$tool' is missing (apt-get install librsvg2-bin g++ imagemagick)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Drawing the background (jungle.png)"
rsvg-convert --width 800 --height 600 "$root/art/jungle.svg" -o "$root/assets/jungle.png"
echo "Drawing the figure sprite (soda_plimbor.png)"
rsvg-convert --width 200 --height 150 "$root/art/soda_plimbor.svg" -o "$root/assets/soda_plimbor.png"
echo "Synthesising the catch sound (monkey.wav)"
c++ -std=c++17 -O2 -Wall -Wextra -o "$work/catch_sound" "$root/art/catch_sound.cpp"
"$work/catch_sound" "$root/assets/monkey.wav"


echo "Rendering the icon sizes (packaging/icons/)"
cp "$root/art/plimbo-icon.svg" "$root/packaging/icons/plimbo.svg"
for size in 16 32 48 64 128 256; do
  rsvg-convert --width "$size" --height "$size" "$root/art/plimbo-icon.svg" -o "$root/packaging/icons/plimbo-$size.png"
done
echo "Packing the Windows icon (packaging/windows/plimbo.ico)"
convert "$root"/packaging/icons/plimbo-{16,32,48,64,128,256}.png "$root/packaging/windows/plimbo.ico"
echo "Assets written to $root/assets and $root/packaging/icons"
