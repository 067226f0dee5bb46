#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60) on a
# working copy of its committed corpus; an input that finds a fault is left
# as build-fuzz/NAME/crash-* (commit it under tests/fuzz/regressions/NAME).
#   scripts/fuzz.sh [SECONDS [NAME...]]   NAME: engine catalog monitor_names machine
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
velmora_setup build fuzz
seconds=${1:-60}
shift || true
names=("$@")
[ ${#names[@]} -gt 0 ] || names=(engine catalog monitor_names machine)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVELMORA_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${names[@]/#/fuzz_}" >/dev/null
for n in "${names[@]}"; do
    mkdir -p "build-fuzz/$n/corpus"
    echo "fuzz_$n: $seconds s"
    (cd "build-fuzz/$n" && ../bin/"fuzz_$n" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        corpus ../../tests/fuzz/corpus/"$n" 2>&1 | grep -E '^(stat::|#[0-9]+ +DONE|==[0-9]+==ERROR)' || true)
done
