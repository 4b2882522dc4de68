#!/usr/bin/env bash
# Regenerates the game's three assets in assets/ from their sources in art/,
# and the icons from art/plimbo-icon.svg: the PNG sizes in packaging/icons/
# (the desktop's and the web app manifest's) and packaging/windows/plimbo.ico.
# Every run writes the same bytes.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/tools/install-deps.sh" art
for tool in rsvg-convert zopflipng convert c++ pkg-config; do
  command -v "$tool" >/dev/null || { echo "make-assets: '$tool' is missing after tools/install-deps.sh art" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "Building the pixel comparer (tools/lib/same_pixels.cpp)"
# shellcheck disable=SC2046  # pkg-config prints several words on purpose
c++ -std=c++17 -O2 -Wall -Wextra -o "$work/same_pixels" "$root/tools/lib/same_pixels.cpp" \
  $(pkg-config --cflags --libs sdl2 SDL2_image)

# pack DRAWN OUTPUT: recompresses a PNG with zopfli, which changes only its
# bytes; the game's image library must decode both to the same pixels.
pack() {
  zopflipng -y "$1" "$work/packed.png" >/dev/null
  "$work/same_pixels" "$1" "$work/packed.png" ||
    { echo "make-assets: zopflipng changed the pixels of $2" >&2; exit 1; }
  cp "$work/packed.png" "$2"
}

echo "Drawing the background (jungle.png), 256 flat colours"
rsvg-convert --width 800 --height 600 "$root/art/jungle.svg" -o "$work/jungle-drawn.png"
# Its few flat colours and their soft edges fit a palette: the nearest of 256
# colours is at most a few levels off, and the file is half the size.
convert "$work/jungle-drawn.png" +dither -colors 256 -strip PNG8:"$work/jungle.png"
pack "$work/jungle.png" "$root/assets/jungle.png"
echo "Drawing the figure sprite (soda_plimbor.png)"
rsvg-convert --width 200 --height 150 "$root/art/soda_plimbor.svg" -o "$work/soda_plimbor.png"
pack "$work/soda_plimbor.png" "$root/assets/soda_plimbor.png"
echo "Synthesising the catch sound (monkey.wav)"
c++ -std=c++17 -O2 -Wall -Wextra -o "$work/catch_sound" "$root/art/catch_sound.cpp"
"$work/catch_sound" "$root/assets/monkey.wav"

echo "Rendering the icon sizes (packaging/icons/)"
cp "$root/art/plimbo-icon.svg" "$root/packaging/icons/plimbo.svg"
for size in 16 32 48 64 128 192 256 512; do
  rsvg-convert --width "$size" --height "$size" "$root/art/plimbo-icon.svg" -o "$root/packaging/icons/plimbo-$size.png"
done
echo "Packing the Windows icon (packaging/windows/plimbo.ico)"
convert "$root"/packaging/icons/plimbo-{16,32,48,64,128,256}.png "$root/packaging/windows/plimbo.ico"
echo "Assets written to $root/assets, icons to $root/packaging/icons and $root/packaging/windows"
