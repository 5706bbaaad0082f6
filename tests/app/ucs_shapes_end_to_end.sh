#!/bin/sh
# End to end: the drafter program runs a script on a new drawing that sets a UCS by origin and rotation,
# draws a POLYGON, a RING and an ELLIPSE in it, names the UCS, returns to the world system and saves.
# Reopened, the named UCS is listed with its origin and axes, and saving again keeps the size of what was
# drawn. The same script ending in UNDO back to its start saves the world UCS and no named one. Where the
# entities lie in the world is checked by the script test of tests_app_erp_ucs.
#
#   tests/app/ucs_shapes_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=ucs_shapes_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
script='UCS\nO\n5,5\nUCS\nZ\n30\nPOLYGON\n5\n0,0\nI\n2\nRING\n1\n2\n4,0\n\nELLIPSE\nC\n0,4\n3,4\n1\nUCS\nS\ntilted\nUCS\nW\n'
run 0 plan.dfd 'END\n'
empty=$(wc -c < plan.dfd)
run 0 plan.dfd "${script}END\n"
grep -q 'Number of sides <4>: 5' out.txt || { cat out.txt >&2; fail "the polygon's side count was not asked"; }
grep -q 'Centre of ring: 4,0' out.txt || { cat out.txt >&2; fail "the ring's centre was not asked"; }
grep -q 'Distance to other axis or \[Rotation\]: 1' out.txt || { cat out.txt >&2; fail "the ellipse's other axis was not asked"; }
grep -q 'Name of UCS to save: tilted' out.txt || { cat out.txt >&2; fail "the UCS was not named"; }
drawn=$(wc -c < plan.dfd)
[ "$drawn" -gt "$empty" ] || fail "the drawing did not grow with its shapes"
run 0 plan.dfd 'UCS\n?\n\nQUIT\n'
grep -q 'Current UCS:  \*WORLD\*' out.txt || { cat out.txt >&2; fail "the reopened drawing is not in the world system"; }
grep -q 'Saved coordinate system: TILTED' out.txt || { cat out.txt >&2; fail "the named UCS was not saved"; }
grep -q 'Origin = <5.000000,5.000000,0.000000>, X Axis = <0.866025,0.500000,0.000000>' out.txt ||
    { cat out.txt >&2; fail "the named UCS lost its origin or axes"; }
run 0 plan.dfd 'END\n'
[ "$(wc -c < plan.dfd)" -eq "$drawn" ] || fail "saving the reopened drawing changed the size of what was drawn"

rm -f plan.dfd plan.dfb
run 0 plan.dfd 'END\n'
run 0 plan.dfd "${script}UNDO\n7\nEND\n"
run 0 plan.dfd 'UCS\n?\n\nQUIT\n'
grep -q 'Current UCS:  \*WORLD\*' out.txt || { cat out.txt >&2; fail "after UNDO the drawing is not in the world system"; }
grep -q 'TILTED' out.txt && { cat out.txt >&2; fail "after UNDO the named UCS is still saved"; }
echo "ucs_shapes_end_to_end: all runs as expected"
