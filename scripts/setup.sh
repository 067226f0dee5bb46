#!/usr/bin/env bash
# Makes sure the Debian packages a command needs are present: installs what
# is missing when run as root, else says what is missing. Sourced by
# scripts/test.sh (velmora_setup build tests bench), scripts/demo.sh
# (velmora_setup build), scripts/web.sh (velmora_setup build) and
# scripts/fuzz.sh (velmora_setup build fuzz).
velmora_build_packages=(cmake make g++ libpng-dev zlib1g-dev nasm mtools dosfstools) # every program, the DOS ones and their diskettes too
velmora_tests_packages=(libgtest-dev console-data dosbox python3-unicorn chromium) # the tests; pcsim's console font; DOSBox; the hooks' instruction counts; the browser test
velmora_bench_packages=(libsqlite3-dev liblmdb-dev libdb-dev)  # the engine benchmark's comparisons
velmora_fuzz_packages=(clang)                                  # the fuzz targets (libFuzzer)

# velmora_setup GROUP...: the packages of each group (build, tests, bench,
# fuzz); without a group, of all.
velmora_setup() {
    local wanted=() missing=() group groups=("$@")
    [ ${#groups[@]} -eq 0 ] && groups=(build tests bench fuzz)
    for group in "${groups[@]}"; do
        local -n list="velmora_${group}_packages"
        wanted+=("${list[@]}")
    done
    for p in "${wanted[@]}"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "setup: installing ${missing[*]}"
        apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "setup: missing Debian packages: ${missing[*]} (run as root, or: sudo apt-get install ${missing[*]})" >&2
        return 1
    fi
}
