#!/usr/bin/env bash
# Checks that the objects of a DOS program need nothing that its start-up
# code and runtime lack: no static constructors or destructors (.init_array
# entries are walked, but the core is to have none), no guard variables of
# local statics, no exception tables or unwinding, no __cxa_* support, and no
# function that no object of the program defines (a C library call).
# Arguments: the file with the program's objects, one a line; the linker
# script (the symbols it defines, and those it is given with --defsym, count
# as defined).
set -u
list=$1
script=$2
mapfile -t objects <"$list"
failed=0
for o in "${objects[@]}"; do
    [ -n "$o" ] || continue
    if [ ! -f "$o" ]; then
        echo "missing object: $o"
        failed=1
        continue
    fi
    # Sections of nonzero size that would need support at run time.
    bad=$(readelf -SW "$o" | sed -n 's/^ *\[ *[0-9]*\] *//p' |
          awk '$1 ~ /^\.(init_array|ctors|fini_array|dtors|eh_frame|gcc_except_table|tbss|tdata)/ && $5 !~ /^0+$/ { print $1 }')
    if [ -n "$bad" ]; then
        echo "$o: sections the DOS runtime does not support: $bad"
        failed=1
    fi
done
linker=$(sed -n 's/^ *\(__[A-Za-z0-9_]*\) *=.*/\1/p' "$script"; sed -n 's/.*--defsym: \(.*\)$/\1/p' "$script" | tr ',' '\n' | tr -d ' ')
defined=$( (nm --defined-only "${objects[@]}" 2>/dev/null | awk 'NF == 3 { print $3 }'; echo "$linker") | sort -u)
undefined=$(nm -u "${objects[@]}" 2>/dev/null | awk 'NF == 2 { print $2 }' | sort -u)
missing=$(comm -23 <(echo "$undefined") <(echo "$defined"))
if [ -n "$missing" ]; then
    echo "symbols that no object of the program defines:"
    echo "$missing" | sed 's/^/  /'
    failed=1
fi
support=$(printf '%s\n%s\n' "$defined" "$undefined" | grep -E '^(_ZGV|__cxa_|__gxx_personality|_Unwind_|__dso_handle|__tls_get_addr)' | sort -u)
if [ -n "$support" ]; then
    echo "C++ run-time support the DOS runtime lacks:"
    echo "$support" | sed 's/^/  /'
    failed=1
fi
[ $failed -eq 0 ] && echo "DOS objects check: ${#objects[@]} objects of $(basename "$list" .objects) need nothing the runtime lacks"
exit $failed
