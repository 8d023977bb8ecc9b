#!/usr/bin/env bash
# Renders icons/tavrel.svg into the packaging icons and checks the icon group's layout.
# Needs librsvg2-bin (rsvg-convert), icoutils (icotool) and icnsutils (png2icns).
set -euo pipefail
cd "$(dirname "$0")/../icons"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

render() {  # render SIZE OUTPUT
  rsvg-convert --width="$1" --height="$1" --format=png tavrel.svg --output="$2"
}

for size in 16 24 32 48 64 128 256 512; do
  render "$size" "$work/$size.png"
done

cp "$work/32.png" 32x32.png
cp "$work/128.png" 128x128.png
cp "$work/256.png" 128x128@2x.png

# The first image is the window icon; every image is stored as PNG data.
ico_sizes=(32 16 24 48 64 256)
raw_args=()
for size in "${ico_sizes[@]}"; do raw_args+=("--raw=$work/$size.png"); done
icotool --create --output=icon.ico "${raw_args[@]}"

png2icns icon.icns "$work/16.png" "$work/32.png" "$work/128.png" "$work/256.png" \
  "$work/512.png" >/dev/null

# Check the directory of icon.ico: count, order of sizes, 32 bits per pixel, PNG signature.
u16() { od -An -t u2 -j "$2" -N 2 "$1" | tr -d ' '; }
u32() { od -An -t u4 -j "$2" -N 4 "$1" | tr -d ' '; }
count=$(u16 icon.ico 4)
if [ "$count" != ${#ico_sizes[@]} ]; then
  echo "make-icons: icon.ico holds $count images, expected ${#ico_sizes[@]}" >&2
  exit 1
fi
for i in "${!ico_sizes[@]}"; do
  entry=$((6 + 16 * i))
  width=$(od -An -t u1 -j "$entry" -N 1 icon.ico | tr -d ' ')
  [ "$width" = 0 ] && width=256
  bits=$(u16 icon.ico $((entry + 6)))
  offset=$(u32 icon.ico $((entry + 12)))
  signature=$(od -An -t x1 -j "$offset" -N 8 icon.ico | tr -d ' ')
  if [ "$width" != "${ico_sizes[$i]}" ] || [ "$bits" != 32 ] || [ "$signature" != 89504e470d0a1a0a ]; then
    echo "make-icons: image $i of icon.ico is ${width}px, $bits bits, data $signature" >&2
    exit 1
  fi
done
icotool --list icon.ico
echo "make-icons: wrote 32x32.png 128x128.png 128x128@2x.png icon.icns icon.ico"
