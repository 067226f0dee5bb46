#!/usr/bin/env bash
# make_diskette.sh IMAGE INSTALL_EXE ZEMWATCH_EXE ZOZOZUVU_EXE: a distribution
# diskette, a 1.44 MB FAT12 image labelled ZEMDIST holding INSTALL.EXE,
# AUTOEXEC.BAT, CONFIG.SYS and the nine distribution files in their order;
# the product's programs that are not part of this system are small text
# stand-ins, ZOZOZUVU.EXE a real one. A program path that does not exist (the
# DOS target not built) puts a stand-in in its place.
set -euo pipefail
image=$1 install=$2 zemwatch=$3 zozozuvu=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/diskette.XXXXXX")
trap 'rm -rf "$work"' EXIT

program() { # NAME PATH: the built program, else a stand-in
    if [ -f "$2" ]; then
        cp "$2" "$work/$1"
    else
        printf 'VELMORA-STANDIN\r\n%s was not built\r\n' "$1" >"$work/$1"
    fi
}
program INSTALL.EXE "$install"
printf '@ECHO OFF\r\nPATH A:\\\r\nZOZOZUVU\r\n' >"$work/AUTOEXEC.BAT"
printf 'FILES=20\r\nBUFFERS=20\r\n' >"$work/CONFIG.SYS"
program ZOZOZUVU.EXE "$zozozuvu"
program ZEMWATCH.EXE "$zemwatch"
for f in ZEM2DISK.EXE ZEM.EXE ZEMMENUS.EXE ZEM.HLP ZEMWHAT.EXE ZEM2TAPE.EXE ZEMUTIL.EXE; do
    printf 'VELMORA-STANDIN\r\n%s of the distribution diskette\r\n' "$f" >"$work/$f"
done

rm -f "$image.new"
mkfs.fat -C -F 12 -n ZEMDIST -i 19950614 "$image.new" 1440 >/dev/null
# The installer's own files first, then the distribution files in their order.
for f in INSTALL.EXE AUTOEXEC.BAT CONFIG.SYS ZOZOZUVU.EXE ZEM2DISK.EXE ZEM.EXE ZEMWATCH.EXE \
         ZEMMENUS.EXE ZEM.HLP ZEMWHAT.EXE ZEM2TAPE.EXE ZEMUTIL.EXE; do
    MTOOLS_SKIP_CHECK=1 mcopy -m -i "$image.new" "$work/$f" "::$f"
done
mv "$image.new" "$image"
