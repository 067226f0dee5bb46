#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test (unit, scenario, the checks of the DOS programs and their
# DOSBox smoke test, the DOS suite in DOSBox 0.74 and in DOSBox-X).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
velmora_setup build tests bench
jobs=$(nproc)
cmake -S . -B build -DVELMORA_SANITIZE=ON -DVELMORA_WERROR=ON >/dev/null
velmora_setup_dosbox_x build
cmake --build build -j"$jobs"
cd build
ctest --output-on-failure -j"$jobs" --timeout 600
