#!/usr/bin/env bash
# The installer's demo: lays out a demo machine under ./demo (a distribution
# diskette in A, a network drive F with a small directory tree), runs the
# network edition of the installer on it, then shows the catalog it made.
# With a terminal on standard input the dialogue is yours; otherwise the
# demo types its own answers: drive F, archive ID demo.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
velmora_setup build

# The programs the demo runs, built anew when a source changed.
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target run_install run_install-standalone pac pcsim install_program zemwatch_program

# ---- the demo machine ----------------------------------------------------
rm -rf demo
mkdir -p demo/floppy demo/net
cat >demo/machine.ini <<'INI'
; The demo machine: the distribution diskette in A is the current drive, the
; file server's volume SYS is drive F.
[machine]
drive = A
clock = 1995-06-14 18:05:00
files = 20
[environment]
COMSPEC = C:\COMMAND.COM
PATH = C:\DOS;F:\PUBLIC;F:\ZEM
TZ = EST5EDT
[drive A]
dir = floppy
kind = floppy
present = yes
label = ZEMDIST
[drive C]
dir = local
kind = fixed
[drive F]
dir = net
kind = network
server = DEMOSRV
volume = SYS
label = SYS
INI
mkdir -p demo/local

# The distribution diskette: the installer, the monitor, the boot files and
# stand-ins for the other product files.
printf 'VELMORA-PROGRAM install\r\n' >demo/floppy/INSTALL.EXE
printf '@ECHO OFF\r\nPATH A:\\\r\nZOZOZUVU\r\n' >demo/floppy/AUTOEXEC.BAT
printf 'FILES=20\r\nBUFFERS=20\r\n' >demo/floppy/CONFIG.SYS
for f in ZOZOZUVU.EXE ZEM2DISK.EXE ZEM.EXE ZEMMENUS.EXE ZEM.HLP ZEMWHAT.EXE ZEM2TAPE.EXE ZEMUTIL.EXE; do
    printf 'VELMORA-STANDIN\r\n%s of the demo distribution\r\n' "$f" >"demo/floppy/$f"
done
printf 'VELMORA-PROGRAM zemwatch\r\n' >demo/floppy/ZEMWATCH.EXE

# The file server's volume: a few directories and files.
mkdir -p demo/net/SYSTEM demo/net/PUBLIC demo/net/LOGIN demo/net/MAIL \
         demo/net/DATA/LEDGER demo/net/DATA/OLD demo/net/USERS/ANNA demo/net/USERS/BOB
printf 'net$os\r\n' >demo/net/SYSTEM/NET\$OS.EXE
printf 'login\r\n' >demo/net/LOGIN/LOGIN.EXE
printf 'map\r\n' >demo/net/PUBLIC/MAP.EXE
printf '1995 ledger\r\n' >demo/net/DATA/LEDGER/LEDGER95.DAT
printf 'old figures\r\n' >demo/net/DATA/OLD/FIGURES.DAT
printf 'letter\r\n' >demo/net/USERS/ANNA/LETTER.TXT
printf 'notes\r\n' >demo/net/USERS/BOB/NOTES.TXT

# ---- the installation ----------------------------------------------------
status=0
if [ -t 0 ]; then
    echo "demo: answer F for the drive and any archive ID of 3 to 6 characters."
    VELMORA_MACHINE=demo/machine.ini build/bin/install || status=$?
else
    echo "demo: no terminal on standard input; the demo answers f (the drive) and demo (the archive ID)."
    printf 'f\ndemo\n' | VELMORA_MACHINE=demo/machine.ini build/bin/install || status=$?
fi
echo
echo "demo: the installer ended with exit code $status"

# ---- the catalog -----------------------------------------------------------
echo
if [ -x build/bin/pac ] && build/bin/pac show demo/net/ZEM; then
    :
else
    echo "demo: no catalog listing from build/bin/pac show yet; the files in demo/net/ZEM:"
    ls -l demo/net/ZEM
fi

# ---- what to try next --------------------------------------------------------
cat <<'NEXT'

demo: what to try next
  the monitor on a workstation of the demo machine (alert, tune, touches):
    VELMORA_MACHINE=demo/machine.ini build/bin/pcsim examples/watch.pcsim
  the selection rule that governs a file, and the catalog's files checked:
    build/bin/pac rule demo/net/ZEM 'F:\DATA\OLD\FIGURES.DAT'
    build/bin/pac check demo/net/ZEM/*.PAC
  every tool's options: build/bin/pac --help, build/bin/pcsim --help
NEXT
