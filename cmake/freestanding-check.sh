#!/usr/bin/env bash
# Compiles every core source for the DOS target (16-bit real mode, no hosted
# library). Arguments: repository root, file with one source path a line.
set -u
root=$1
list=$2
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
mkdir -p "$stubs/gnu"
: >"$stubs/gnu/stubs-32.h"
flags=(-m16 -march=i386 -ffreestanding -fno-exceptions -fno-rtti -fno-asynchronous-unwind-tables
       -fno-pie -fno-stack-protector -fno-threadsafe-statics -nostdlib -Os -std=c++20
       -Wall -Werror=implicit-function-declaration -I "$root" -idirafter "$stubs")
failed=0
count=0
while IFS= read -r src; do
  [ -n "$src" ] || continue
  count=$((count + 1))
  if ! g++ "${flags[@]}" -c "$src" -o /dev/null; then
    echo "freestanding check: $src does not compile for the DOS target"
    failed=1
  fi
done <"$list"
echo "freestanding check: $count core sources compiled for the DOS target"
exit $failed
