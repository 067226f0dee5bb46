#!/usr/bin/env bash
# Checks the link graph of the static libraries against the symbols they
# use. Argument: a file with one line a library: name, archive, the
# libraries it links. Fails when a library uses a symbol defined in a
# library that links it (directly or through others), or a symbol of a
# library it does not link.
set -u
graph=$1
declare -A archive links
names=()
while read -r name file deps; do
  [ -n "$name" ] || continue
  names+=("$name")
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
  nm -g --defined-only "${archive[$n]}" 2>/dev/null | awk 'NF == 3 && $2 != "U" && $2 != "w" && $2 != "V" && $2 != "W" { print $3 }' |
    sort -u >"$work/$n.defined"
  nm -g --undefined-only "${archive[$n]}" 2>/dev/null | awk '{ print $NF }' | sort -u >"$work/$n.used"
done

failed=0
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
echo "link graph: ${#names[@]} libraries checked"
exit $failed
