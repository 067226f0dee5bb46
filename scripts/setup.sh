#!/usr/bin/env bash
# Makes sure the Debian packages a command needs are present: installs what
# is missing when run as root, else says what is missing. Sourced by
# scripts/test.sh (velmora_setup build tests bench), scripts/demo.sh
# (velmora_setup build), scripts/web.sh (velmora_setup build) and
# scripts/fuzz.sh (velmora_setup build fuzz).
velmora_build_packages=(cmake make g++ libpng-dev zlib1g-dev nasm mtools dosfstools) # every program, the DOS ones and their diskettes too
velmora_tests_packages=(libgtest-dev console-data dosbox python3-unicorn chromium clang-format) # the tests; pcsim's console font; DOSBox; the hooks' instruction counts; the browser test; the layout check
velmora_bench_packages=(libsqlite3-dev liblmdb-dev libdb-dev)  # the engine benchmark's comparisons
velmora_fuzz_packages=(clang)                                  # the fuzz targets (libFuzzer)

# DOSBox-X for the tests (dosrun --dos dosbox-x) runs under Node: Debian's
# nodejs and npm when no node is there.
command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 || velmora_tests_packages+=(nodejs npm)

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

# velmora_setup_dosbox_x BUILD_DIR: the npm package emulators (DOSBox-X as
# WebAssembly) installed with npm ci from tools/dosrun/dosbox-x's lock file
# into BUILD_DIR/node/dosbox-x, where dosrun looks for it; again only when
# the lock file changed.
velmora_setup_dosbox_x() {
    local from to
    from="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tools/dosrun/dosbox-x"
    to="$1/node/dosbox-x"
    if [ -d "$to/node_modules/emulators" ] && cmp -s "$from/package-lock.json" "$to/package-lock.json"; then
        return 0
    fi
    mkdir -p "$to"
    cp "$from/package.json" "$from/package-lock.json" "$to/"
    echo "setup: npm ci in $to"
    (cd "$to" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
}
