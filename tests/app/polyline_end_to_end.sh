#!/bin/sh
# End to end: the drafter program runs a script on a new drawing that draws a wide POLYLINE (widths 0.5
# to 1) with an arc segment closed after the arc, and a POLYLINE3D closed after three vertices, then
# END. Reopened, POLYLINE starts from the remembered width 1 that the wide polyline left in the drawing, and
# saving the reopened drawing again keeps every byte of what was drawn (the same size). The vertices,
# bulges and widths read back from the reopened drawing are checked by the polyline test of tests_app_polyline.
#
#   tests/app/polyline_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=polyline_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
run 0 plan.dfd 'END\n'
empty=$(wc -c < plan.dfd)
run 0 plan.dfd 'POLYLINE\n0,0\nW\n0.5\n1\n10,0\nA\n10,10\nC\nPOLYLINE3D\n0,0,0\n3,0,4\n3,4,4\nC\nEND\n'
grep -q 'Current line-width is 0.0000' out.txt || { cat out.txt >&2; fail "the first polyline did not start from width 0"; }
grep -q 'End point of arc or \[Arc/Line/Close/Halfwidth/Undo/Width\]: 10,10' out.txt ||
    { cat out.txt >&2; fail "the arc segment was not asked for"; }
grep -q 'Next point or \[Close/Undo\]: C' out.txt || { cat out.txt >&2; fail "the 3-D polyline was not closed"; }
grep -q 'needs' out.txt && { cat out.txt >&2; fail "a close was refused"; }
drawn=$(wc -c < plan.dfd)
[ "$drawn" -gt "$empty" ] || fail "the drawing did not grow with its polylines"
run 0 plan.dfd 'POLYLINE\n5,5\n\nQUIT\n'
grep -q 'Current line-width is 1.0000' out.txt || { cat out.txt >&2; fail "the reopened drawing's remembered width is not 1"; }
run 0 plan.dfd 'END\n'
[ "$(wc -c < plan.dfd)" -eq "$drawn" ] || fail "saving the reopened drawing changed the size of what was drawn"
echo "polyline_end_to_end: all runs as expected"
