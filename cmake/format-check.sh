#!/usr/bin/env bash
# Checks that every C++ source of the tree is laid out as .clang-format
# describes. Argument: repository root. Prints each file that differs and the
# command that lays it out; exit 1 when any does.
set -u
root=$1
cd "$root" || exit 2
if ! command -v clang-format >/dev/null; then
  echo "format check: clang-format not found (Debian: clang-format)"
  exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
failed=0
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! clang-format --style=file "$f" | cmp -s - "$f"; then
    echo "format check: $f differs from .clang-format (clang-format -i $f)"
    failed=1
  fi
done
echo "format check: ${#files[@]} sources checked"
exit $failed
