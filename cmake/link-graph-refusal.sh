#!/usr/bin/env bash
# The link-graph check must refuse a core library that links the simulated
# PC: the graph of the build with the engine linking it is checked and has
# to fail with the engine named. Argument: the build's link-graph file.
set -u
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
awk '$1 == "velmora_engine" { $0 = $0 " velmora_sim" } { print }' "$1" >"$work/graph.txt"
if "$here/link-graph-check.sh" "$work/graph.txt" >"$work/out.txt"; then
  echo "link graph: an engine linking the simulated PC passed the check"
  exit 1
fi
grep -q "velmora_engine (engine) links velmora_sim of the simulated PC" "$work/out.txt" || {
  cat "$work/out.txt"
  exit 1
}
