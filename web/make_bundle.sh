#!/usr/bin/env bash
# make_bundle.sh OUT WORK DOS_DIR FATIMAGE PCSIM: the player's bundle OUT (a
# zip: .jsdos/dosbox.conf, .jsdos/jsdos.json and the files of drive C), laid
# out in the folder WORK. Drive A is the distribution diskette ZEMDIST.IMG
# from DOS_DIR; drive F a file server's volume SYS (a FAT hard-disk image of
# a small demo tree with two phantoms) served by NETSHELL as DEMOSRV; the DOS
# clock is set to 1995-06-14 18:05:00 and the prompt is at A:\>.
set -euo pipefail
out=$1 work=$2 dos=$3 fatimage=$4 pcsim=$5
rm -rf "$work"
mkdir -p "$work/f" "$work/c/.jsdos" "$work/c/VELMORA"

# ---- drive F: the file server's volume -------------------------------------
f=$work/f
mkdir -p "$f/SYSTEM" "$f/PUBLIC" "$f/LOGIN" "$f/MAIL" "$f/DATA/LEDGER" "$f/USERS/ANNA" "$f/USERS/BOB"
put() { printf "$2" >"$f/$1"; }
put SYSTEM/NET\$OS.EXE 'net$os\r\n'
put LOGIN/LOGIN.EXE 'login\r\n'
put PUBLIC/MAP.EXE 'map\r\n'
put PUBLIC/README.TXT 'The demo volume SYS of file server DEMOSRV.\r\n'
put DATA/LEDGER/LEDGER95.DAT '1995 ledger: 12 accounts, all balanced\r\n'
put DATA/BUDGET.DAT 'budget 1995\r\n'
put USERS/ANNA/LETTER.TXT 'Dear Bob, the old figures went to tape.\r\n'
put USERS/BOB/NOTES.TXT 'notes\r\n'
: >"$f/DATA/OLD.DAT"                 # phantoms: migrated to tape, zero length
: >"$f/PUBLIC/REPORT94.EXE"
find "$f" -exec touch -d '1995-06-01 09:30:00' {} +
# The phantoms' date and time words: 1995-06-14 18:04:62 (the seconds field
# 31), recorded by the simulated PC for the image to carry.
cat >"$work/stamp.ini" <<'INI'
[machine]
drive = F
[drive F]
dir = f
kind = fixed
INI
printf 'stamp F:\\DATA\\OLD.DAT 1ECE 909F\nstamp F:\\PUBLIC\\REPORT94.EXE 1ECE 909F\n' >"$work/stamp.pcsim"
VELMORA_MACHINE="$work/stamp.ini" "$pcsim" "$work/stamp.pcsim" >"$work/stamp.log"
find "$f" -type d -exec touch -d '1995-06-01 09:30:00' {} +  # the metadata files dated them
cylinders=$("$fatimage" --label SYS --free 4194304 "$f" "$work/c/VELMORA/F.IMG")

# ---- drive C: the bundle's root --------------------------------------------
cp "$dos/ZEMDIST.IMG" "$work/c/VELMORA/ZEMDIST.IMG"
cp "$dos/NETSHELL.EXE" "$dos/SETCLOCK.EXE" "$work/c/VELMORA/"
printf '{"version":"8"}\n' >"$work/c/.jsdos/jsdos.json"
# 18:05:00 as BIOS ticks since midnight: 65100 s at 1193180/65536 ticks a second.
ticks=$(( (65100 * 1193180 + 32768) / 65536 ))
cat >"$work/c/.jsdos/dosbox.conf" <<CONF
[sdl]
autolock=false
[dosbox]
machine=svga_s3
memsize=16
[cpu]
core=normal
cputype=386
cycles=auto
[mixer]
rate=22050
[dos]
keyboardlayout=none
[autoexec]
@echo off
mount c .
imgmount a c:\\VELMORA\\ZEMDIST.IMG -t floppy
imgmount f c:\\VELMORA\\F.IMG -t hdd -fs fat -size 512,63,16,$cylinders
c:\\VELMORA\\SETCLOCK.EXE 1995 6 14 $ticks
c:\\VELMORA\\NETSHELL.EXE F DEMOSRV SYS
set PATH=Z:\\;Z:\\DOS;A:\\;F:\\ZEM
cls
echo Velmora: the distribution diskette is in A, the file server's volume SYS is F.
a:
CONF
rm -f "$out"
(cd "$work/c" && cmake -E tar cf "$(realpath -m "$out")" --format=zip .jsdos VELMORA)
