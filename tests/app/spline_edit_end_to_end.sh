#!/bin/sh
# End to end: the drafter program makes elliptical arcs by typed angles (from the major axis, as parameters, an
# included angle, and an end equal to the start for the whole ellipse), ENDs; reopened, the arcs keep their
# parameters. SPLINEEDIT refuses a plain polyline and asks again. A spline drawn by SPLINE is closed, reversed
# and has a control point moved by SPLINEEDIT; reopened, it is closed, its control points run backwards, and
# the moved one stands at its new place.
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
# The control points (10, 20, 30) of the drawing's one spline, one "x y z" line each, from its tagged file.
controls() {
    awk '/^DrSpline$/{s=1} s&&/^ *10$/{getline; x=$1; getline; getline; y=$1; getline; getline; printf "%.6f %.6f %.6f\n", x, y, $1}' "$1"
}
flags() {
    awk '/^DrSpline$/{s=1} s&&/^ *70$/{getline; print $1; exit}' "$1"
}
draw='SPLINE\n0,0\n4,4\n8,0\n12,4\n\n\n\nZOOM\nW\n-10,-10\n20,20\nSPLINEEDIT\n0,0\nClose\n'
run 0 closed.dfd "${draw}Exit\nEND\n"
grep -q -e 'Invalid input' -e 'could not be read' out.txt && { cat out.txt >&2; fail "SPLINEEDIT refused an answer"; }
run 0 closed.dfd 'EXPORTTAGGED\nclosed\n\nQUIT\nY\n'
run 0 reversed.dfd "${draw}Reverse\nExit\nEND\n"
run 0 reversed.dfd 'EXPORTTAGGED\nreversed\n\nQUIT\nY\n'
run 0 moved.dfd "${draw}Reverse\nMove\n0,0\n50,50\nExit\nEND\n"
run 0 moved.dfd 'EXPORTTAGGED\nmoved\n\nQUIT\nY\n'
for f in closed reversed moved; do
    [ $(( $(flags $f.dfi) & 1 )) = 1 ] || fail "the $f spline is not closed after reopening (flags $(flags $f.dfi))"
done
controls closed.dfi > closed.txt
controls reversed.dfi > reversed.txt
controls moved.dfi > moved.txt
[ "$(wc -l < closed.txt)" -ge 4 ] || fail "the closed spline has too few control points"
# Reversed: its control points backwards are those of the closed spline, from some point on around the loop.
around=$(cat closed.txt closed.txt | tr '\n' ';')
backwards=$(sed '1!G;h;$!d' reversed.txt | tr '\n' ';')
case "$around" in *"$backwards"*) ;; *) fail "the reopened spline's control points do not run backwards
$(cat reversed.txt)
against
$(cat closed.txt)" ;; esac
# Moved: the control points that differ from the reversed spline's all stand at 50, 50 (a closed periodic
# spline holds its first points twice: both copies move).
moved=$(paste -d'|' reversed.txt moved.txt | awk -F'|' '$1 != $2 {print $2}')
[ -n "$moved" ] || fail "no control point moved"
[ -z "$(printf '%s\n' "$moved" | grep -v '^50.000000 50.000000 ')" ] || fail "control points moved elsewhere:
$moved"
echo "spline_edit_end_to_end: all runs as expected"
