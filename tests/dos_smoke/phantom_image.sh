#!/usr/bin/env bash
# phantom_image.sh IMAGE: a 1.44 MB FAT image holding PHANTOM.DAT (zero
# length, 62 seconds in both time words DOSBox may report: creation 0Eh and
# write 16h) and REAL.DAT (with data).
set -euo pipefail
img=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: >"$tmp/PHANTOM.DAT"
echo data >"$tmp/REAL.DAT"
rm -f "$img"
mkfs.fat -C "$img" 1440 >/dev/null
mcopy -i "$img" "$tmp/PHANTOM.DAT" "$tmp/REAL.DAT" ::/
# The first root entry of a fresh 1.44 MB image (boot sector, two FATs of
# 9 sectors) is at 2600h.
entry=$((0x2600))
[ "$(dd if="$img" bs=1 skip=$entry count=11 status=none)" = "PHANTOM DAT" ] || {
    echo "phantom_image: the phantom is not the image's first entry" >&2; exit 1; }
for field in 14 22; do
    at=$((entry + field))
    word=$(od -An -tu2 -j $at -N2 "$img" | tr -d ' ')
    word=$((word | 0x1F))
    printf "\\$(printf %o $((word & 0xFF)))\\$(printf %o $((word >> 8)))" |
        dd of="$img" bs=1 seek=$at conv=notrunc status=none
done
