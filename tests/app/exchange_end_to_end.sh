#!/bin/sh
# End to end: the drafter program draws an arc, circles and a polyline into a drawing and saves it, exports it as a
# tagged interchange file (text and binary), imports each into a new drawing and saves that; the reopened
# copies export the same groups as the original, but for what every open of a drawing file moves: the
# header's dates, the handle seed and the handle of the table that the open makes anew; and the viewport
# table, whose view the import fits to the imported drawing (the console host has a drawing view).
#
#   tests/app/exchange_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=exchange_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
run 0 plan.dfd 'ARC\n0,0\n3,3\n6,0\nCIRCLE\n5,5\n2.5\nCIRCLE\n10,10\n4\nPOLYLINE\n0,0\n4,0\n4,4\n\nEND\n'
run 0 plan.dfd 'EXPORTTAGGED\nplan\n\nEXPORTTAGGED\nplanb\nB\nQUIT\n'
[ -s plan.dfi ] || { cat out.txt >&2; fail "no text interchange file was written"; }
[ -s planb.dfi ] || { cat out.txt >&2; fail "no binary interchange file was written"; }
# The polyline goes out with its three vertices and its sequence end.
[ "$(grep -c '^Vertex2d$' plan.dfi)" = 3 ] && grep -q '^SequenceEnd$' plan.dfi ||
    fail "the polyline was not written with its vertices and sequence end"
# What an open of a drawing file moves: the dates ($CREATED, $DATEn: two groups each), the handle seed
# and the fourth table's handle (one group each).
undated() {
    awk 'vport { if ($0 == "END_TABLE") vport = 0; next } /^VPORT_TABLE$/ { print; vport = 1; next }
         skip > 0 { skip--; next } /^\$(CREATED|DATE[0-9])$/ { print; skip = 4; next }
         /^\$(HANDSEED|FOURTHTABLE)$/ { print; skip = 2; next } { print }' "$1"
}
for form in plan planb; do
    run 0 "copy_$form.dfd" "IMPORTTAGGED\n$form\nEND\n"
    grep -q 'could not be read' out.txt && { cat out.txt >&2; fail "the import of $form failed"; }
    run 0 "copy_$form.dfd" "EXPORTTAGGED\nagain_$form\n\nQUIT\n"
    undated plan.dfi > expected.txt
    undated "again_$form.dfi" > got.txt
    cmp -s expected.txt got.txt || { diff expected.txt got.txt | head -20 >&2; fail "the reopened copy of $form exports other groups"; }
done
echo "exchange_end_to_end: all runs as expected"
