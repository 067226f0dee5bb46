# What the DOSBox smoke scripts share: the product files of a distribution
# diskette, DOSBox run headless on a configuration, and the check of one
# expected text. Sourced; $work is the run's folder.

# stand_in_products DIR: text stand-ins in DIR of the eight product files
# that are not part of this system.
stand_in_products() {
    for f in ZOZOZUVU.EXE ZEM2DISK.EXE ZEM.EXE ZEMMENUS.EXE ZEM.HLP ZEMWHAT.EXE ZEM2TAPE.EXE ZEMUTIL.EXE; do
        printf 'stand-in for %s\r\n' "$f" >"$1/$f"
    done
}

# run_dosbox SECONDS: DOSBox on $work/x.conf, headless, under a time limit.
run_dosbox() {
    SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout "$1" dosbox -conf "$work/x.conf" -noconsole \
        >"$work/dosbox.log" 2>&1 || { echo "DOSBox did not finish (status $?)"; exit 1; }
}

failed=0
# check WHAT EXPECTED ACTUAL: a FAIL line when they differ.
check() {
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
        failed=1
    fi
}
