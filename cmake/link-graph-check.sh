#!/usr/bin/env bash
# Checks the link graph of the static libraries against the symbols they
# use, and the layers. Argument: a file with one line a library: name,
# folder, 1 for a core library, archive (- for a program module, = for a
# host program; the symbols of neither are read), the libraries it links;
# and one line a layer rule: "! NAME FORBIDDEN...". Fails when a library
# uses a symbol defined in a library that links it (directly or through
# others), or a symbol of a library it does not link, when a library of
# platform/, a core library or a program module reaches a library of the
# simulated PC (sim/), and when NAME links a FORBIDDEN library directly or
# through others.
set -u
graph=$1
declare -A archive links folder core
names=()
rules=()
while read -r name dir is_core file deps; do
  [ -n "$name" ] || continue
  if [ "$name" = "!" ]; then
    rules+=("$dir $is_core $file $deps")
    continue
  fi
  names+=("$name")
  folder[$name]=$dir
  core[$name]=$is_core
  archive[$name]=$file
  links[$name]=$deps
done <"$graph"

# Every library that name links, directly or through others.
reach() {
  local todo=("$1") seen=" " n d
  while [ ${#todo[@]} -gt 0 ]; do
    n=${todo[0]}
    todo=("${todo[@]:1}")
    for d in ${links[$n]}; do
      case "$seen" in *" $d "*) ;; *) seen="$seen$d "; todo+=("$d") ;; esac
    done
  done
  echo "$seen"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in "${names[@]}"; do
  if [ "${archive[$n]}" = - ] || [ "${archive[$n]}" = = ]; then
    : >"$work/$n.defined"
    : >"$work/$n.used"
    continue
  fi
  nm -g --defined-only "${archive[$n]}" 2>/dev/null | awk 'NF == 3 && $2 != "U" && $2 != "w" && $2 != "V" && $2 != "W" { print $3 }' |
    sort -u >"$work/$n.defined"
  nm -g --undefined-only "${archive[$n]}" 2>/dev/null | awk '{ print $NF }' | sort -u >"$work/$n.used"
done

failed=0
# Only the harnesses (tools, tests, benchmarks) link the simulated PC.
for a in "${names[@]}"; do
  case "${folder[$a]}" in platform | platform/*) ;; *) [ "${core[$a]}" = 1 ] || [ "${archive[$a]}" = - ] || continue ;; esac
  for b in $(reach "$a"); do
    case "${folder[$b]}" in
      sim | sim/*) echo "link graph: $a (${folder[$a]}) links $b of the simulated PC"; failed=1 ;;
    esac
  done
done
for a in "${names[@]}"; do
  reached=$(reach "$a")
  for b in "${names[@]}"; do
    [ "$a" = "$b" ] && continue
    shared=$(comm -12 "$work/$a.used" "$work/$b.defined" | head -3 | tr '\n' ' ')
    [ -n "$shared" ] || continue
    case "$(reach "$b")" in
      *" $a "*) echo "link graph: $a uses $shared of $b, which links $a"; failed=1 ;;
    esac
    case "$reached" in
      *" $b "*) ;;
      *) echo "link graph: $a uses $shared of $b without linking it"; failed=1 ;;
    esac
  done
done
for rule in "${rules[@]}"; do
  read -r name forbidden <<<"$rule"
  if [ -z "${archive[$name]+set}" ]; then
    echo "link graph: a rule names $name, which is not in the graph"
    failed=1
    continue
  fi
  reached=$(reach "$name")
  for f in $forbidden; do
    case "$reached" in
      *" $f "*) echo "link graph: $name links $f, a layer it must not link"; failed=1 ;;
    esac
  done
done
echo "link graph: ${#names[@]} libraries and programs, ${#rules[@]} layer rules checked"
exit $failed
