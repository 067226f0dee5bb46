#!/usr/bin/env bash
# The distribution in a browser: builds build/web (the page, the player, the
# diskettes and the bundle velmora.jsdos) and serves it on
# http://localhost:PORT/ (default 8086) with Python's http.server until
# interrupted. The player does not run from a file:// page.
#   scripts/web.sh [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
velmora_setup build
port=${1:-8086}
for tool in node npm python3; do
    command -v "$tool" >/dev/null || { echo "web: $tool is needed (Debian: nodejs, npm, python3)" >&2; exit 1; }
done
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target web_page
echo "web: the page is on http://localhost:$port/ (Ctrl-C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
