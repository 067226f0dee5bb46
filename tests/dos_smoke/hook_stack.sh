#!/usr/bin/env bash
# The monitor's hooks on a DOS that switches stacks: with STACKSW below it in
# the INT 21h chain, timer ticks reach the timer hook on a foreign stack while
# the DOS hook's own calls are under way (their frames live on the monitor's
# stack). The phantom's open is still refused, a file control block open and
# a file with data still open, and the monitor is found again.
# Arguments: build/dos, a work folder (made afresh), the host installer
# (which makes the catalog).
set -euo pipefail
. "$(dirname "$0")/common.sh"
dos=$1
work=$2
host_install=$3
here=$(dirname "$0")
rm -rf "$work"
mkdir -p "$work/a" "$work/c/DATA" "$work/d"
stand_in_products "$work/a"
printf 'stand-in for ZEMWATCH.EXE\r\n' >"$work/a/ZEMWATCH.EXE"
printf 'VELMORA-PROGRAM install\r\n' >"$work/a/INSTALL.EXE"
cat >"$work/machine.ini" <<'INI'
[machine]
drive = A
[drive A]
dir = a
kind = floppy
present = yes
[drive C]
dir = c
kind = fixed
INI
printf 'c\nstack\n' | VELMORA_MACHINE="$work/machine.ini" "$host_install" >"$work/install.txt"
cp "$dos/ZEMWATCH.EXE" "$work/d/"
for p in stacksw opentest fcbtest; do
    nasm -f bin -o "$work/d/$(echo $p | tr a-z A-Z).COM" "$here/$p.asm"
done
"$here/phantom_image.sh" "$work/e.img"
cat >"$work/x.conf" <<CONF
[dosbox]
memsize=4
[cpu]
cycles=max
[autoexec]
mount c "$work/c"
mount d "$work/d"
imgmount e "$work/e.img" -t floppy
c:
d:\\stacksw > d:\\S.TXT
d:\\zemwatch /on > d:\\W1.TXT
d:\\opentest e:\\PHANTOM.DAT > d:\\P1.TXT
d:\\fcbtest > d:\\F1.TXT
d:\\opentest e:\\REAL.DAT > d:\\P2.TXT
d:\\zemwatch /on > d:\\W2.TXT
exit
CONF
run_dosbox 100
last() { [ -f "$work/d/$1" ] && tr -d '\r' <"$work/d/$1" | tail -n 1; }
check "stand-in resident" "stack-switching DOS stand-in resident" "$(last S.TXT)"
check "installed" "ZEMWATCH: Installation complete" "$(last W1.TXT)"
check "phantom refused" "refused, carry set, AX=2" "$(last P1.TXT)"
check "the same phantom again, by FCB" "00 = AL of the FCB open" "$(last F1.TXT)"
check "data file opened" "opened" "$(last P2.TXT)"
check "found again" "ZEMWATCH: ZEMWATCH is already installed" "$(last W2.TXT)"
[ $failed -eq 0 ] && echo "DOS hook stack test: the hooks survived ticks on a foreign stack during their own DOS calls"
exit $failed
