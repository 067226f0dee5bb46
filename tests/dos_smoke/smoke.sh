#!/usr/bin/env bash
# The DOS executables start in DOSBox: INSTALL.EXE creates a catalog from
# redirected keys (exit 0) whose files equal byte for byte those the host
# build writes for the same tree and moment, and ends with exit 1 when the
# keys run out, at a line (on another drive) and at a key (a second run);
# ZEMWATCH.EXE installs from that catalog, is found again, refuses the open
# of a phantom on a FAT image and lets a file with data open.
# Arguments: build/dos, a work folder (made afresh), the host installer.
set -euo pipefail
. "$(dirname "$0")/common.sh"
dos=$1
work=$2
host_install=$3
rm -rf "$work"
mkdir -p "$work/a" "$work/d" "$work/g"
# The tree to install onto, twice: for DOSBox and for the host build.
for tree in c host/c; do
    mkdir -p "$work/$tree/DATA/LEDGER" "$work/$tree/DATA/OLD" "$work/$tree/USERS/ANNA" "$work/$tree/USERS/BOB"
    echo ledger >"$work/$tree/DATA/LEDGER/L95.DAT"
done
cp "$dos/INSTALL.EXE" "$dos/ZEMWATCH.EXE" "$work/a/"
stand_in_products "$work/a"
nasm -f bin -o "$work/d/OPENTEST.COM" "$(dirname "$0")/opentest.asm"
printf 'c\rsmoke\r' >"$work/d/KEYS.TXT"
printf 'g\r' >"$work/d/SHORT.TXT"
printf 'c\r' >"$work/d/SHORT2.TXT"
"$(dirname "$0")/phantom_image.sh" "$work/e.img"
# Exit codes through a batch ladder (DOSBox's own is always 0).
cat >"$work/d/CODE.BAT" <<'BAT'
@echo off
if errorlevel 2 goto two
if errorlevel 1 goto one
echo %1 0 >> d:\CODES.TXT
goto end
:one
echo %1 1 >> d:\CODES.TXT
goto end
:two
echo %1 2+ >> d:\CODES.TXT
:end
BAT
sed -i 's/$/\r/' "$work/d/CODE.BAT"
cat >"$work/x.conf" <<CONF
[dosbox]
memsize=4
[cpu]
cycles=max
[autoexec]
set TZ=UTC0
mount a "$work/a" -t floppy
mount c "$work/c" -label SMOKE
mount d "$work/d"
mount g "$work/g"
imgmount e "$work/e.img" -t floppy
a:
a:\\install < d:\\SHORT.TXT > d:\\SHORT.OUT
call d:\\CODE.BAT short
a:
a:\\install < d:\\KEYS.TXT > d:\\INSTALL.TXT
call d:\\CODE.BAT install
a:
a:\\install < d:\\SHORT2.TXT > d:\\SHORT2.OUT
call d:\\CODE.BAT again
c:
a:\\zemwatch /on > d:\\W1.TXT
call d:\\CODE.BAT watch1
a:\\zemwatch /on > d:\\W2.TXT
call d:\\CODE.BAT watch2
d:\\opentest e:\\PHANTOM.DAT > d:\\P1.TXT
call d:\\CODE.BAT phantom
d:\\opentest e:\\REAL.DAT > d:\\P2.TXT
call d:\\CODE.BAT real
exit
CONF
run_dosbox 60
text() { tr -d '\r' <"$work/d/$1"; }
check "exit codes" "$(printf 'short 1\ninstall 0\nagain 1\nwatch1 0\nwatch2 1\nphantom 2+\nreal 0')" "$(text CODES.TXT | sed 's/ *$//')"
check "installer banner" "Velmora Installation Program" "$(text INSTALL.TXT | sed -n 2p)"
check "end of input at a line" "Please enter a three to six character archive id: " "$(text SHORT.OUT | tail -n 1)"
check "end of input at a key" " [ Enter ESC to exit; any other key to continue! ] " "$(text SHORT2.OUT | tail -n 1)"
check "installed" "ZEMWATCH: Installation complete" "$(text W1.TXT | tail -n 1)"
check "found again" "ZEMWATCH: ZEMWATCH is already installed" "$(text W2.TXT | tail -n 1)"
check "phantom refused" "refused, carry set, AX=2" "$(text P1.TXT)"
check "data file opened" "opened" "$(text P2.TXT)"

# The host build on the same tree, its clock at the moment the DOS run wrote
# (created_time, a Unix time with TZ=UTC0: byte 182 of the configuration
# record at byte 518 of ASDB.PAC).
created=$(od -An -tu4 -j $((518 + 182)) -N4 "$work/c/ZEM/ASDB.PAC" | tr -d ' ')
cp -r "$work/a" "$work/host/a"
cat >"$work/host/machine.ini" <<INI
[machine]
drive = A
clock = $(date -u -d "@$created" '+%Y-%m-%d %H:%M:%S')
[environment]
COMSPEC = Z:\\COMMAND.COM
PATH = Z:\\
TZ = UTC0
[drive A]
dir = a
kind = floppy
present = yes
[drive C]
dir = c
kind = fixed
label = SMOKE
INI
printf 'c\nsmoke\n' | VELMORA_MACHINE="$work/host/machine.ini" "$host_install" >"$work/host/out.txt" || {
    echo "FAIL the host installer ended with status $?"; failed=1; }
for f in "$work"/c/ZEM/*.PAC; do
    cmp "$f" "$work/host/c/ZEM/$(basename "$f")" || failed=1
done
check "catalog files" "8" "$(ls "$work"/c/ZEM/*.PAC | wc -l | tr -d ' ')"
[ $failed -eq 0 ] && echo "DOS smoke test: INSTALL.EXE and ZEMWATCH.EXE ran in DOSBox, the catalog equals the host build's"
exit $failed
