#!/bin/sh
# End to end: the drafter program makes elliptical arcs by typed angles (from the major axis, as parameters, an
# included angle, and an end equal to the start for the whole ellipse), ENDs; reopened, the arcs keep their
# parameters. SPLINEEDIT refuses a plain polyline and asks again.
#
#   tests/app/spline_edit_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=spline_edit_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

run 0 arcs.dfd 'ELLIPSE\nA\n0,0\n4,0\n2\n30\n120\nELLIPSE\nA\n10,0\n12,0\n3\nP\n1\nI\n90\nELLIPSE\nA\n20,0\n24,0\n1\n45\n45\nEND\n'
grep -q 'Invalid input' out.txt && { cat out.txt >&2; fail "a script answer was refused"; }
run 0 arcs.dfd 'EXPORTTAGGED\narcs\n\nQUIT\nY\n'
# The start (41) and end (42) parameters of the three ellipses, in file order.
params=$(awk '/^Ellipse$/{e=1} e&&/^ *41$/{getline; s=$1} e&&/^ *42$/{getline; printf "%.4f %.4f\n", s, $1; e=0}' arcs.dfi)
expected='0.5236 2.0944
1.0000 2.5708
1.1071 7.3903'
[ "$params" = "$expected" ] || fail "the reopened arcs have the parameters
$params
not
$expected"

run 0 plain.dfd 'POLYLINE\n0,0\n4,0\n4,4\n\nZOOM\nW\n-10,-10\n20,20\nSPLINEEDIT\n2,0\n\nQUIT\nY\n'
grep -q 'not a spline' out.txt || { cat out.txt >&2; fail "a plain polyline was not refused"; }
[ "$(grep -c 'Select a spline' out.txt)" = 2 ] || { cat out.txt >&2; fail "the pick was not asked again"; }
echo "spline_edit_end_to_end: all runs as expected"
