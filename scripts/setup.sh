#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are present:
# installs what is missing when run as root, else says what is missing.
# Sourced by scripts/test.sh and scripts/demo.sh.
# nasm, dosbox, mtools and dosfstools: the DOS programs' build and the DOSBox tests;
# python3-unicorn: the monitor's instruction counts (bench/dos/hook_cost.py).
velmora_packages=(cmake make g++ libgtest-dev libsqlite3-dev liblmdb-dev libdb-dev nasm dosbox mtools dosfstools
    python3-unicorn)

velmora_setup() {
    local missing=()
    for p in "${velmora_packages[@]}"; do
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
