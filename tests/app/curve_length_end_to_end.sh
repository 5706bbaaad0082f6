#!/bin/sh
# End to end: the drafter program draws a line, an arc, an open polyline, an elliptical arc and a spline, ENDs;
# a second run measures each with LENGTHEN, lengthens the line by 2, the arc by 30 degrees, the polyline to 10,
# the spline to 50 percent and the elliptical arc by 1, drags the line's end to a typed point and undoes that,
# ENDs; reopened, LENGTHEN reports every length as computed.
#
#   tests/app/curve_length_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=curve_length_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

# The whole drawing in view, so that typed points pick what lies under them.
view='ZOOM\nW\n-20,-20\n80,40\n'
# Line 0,0-10,0 (10); arc about 20,0 of radius 5 from 0 to 90 degrees (7.8540); polyline 30,0 34,0 34,3 (7); a
# quarter of a circle of radius 2 about 52,0 from 50,0 to 52,-2 (3.1416); a spline from 60,0 to 66,2.
run 0 curves.dfd "LINE\n0,0\n10,0\n\nARC\nC\n20,0\n25,0\n20,5\nPOLYLINE\n30,0\n34,0\n34,3\n\nELLIPSE\nA\n50,0\n54,0\n2\n0\n90\nSPLINE\n60,0\n62,2\n64,0\n66,2\n\n\n\n${view}END\n"
run 0 curves.dfd "${view}LENGTHEN\n5,0\n25,0\n32,0\n50,0\n60,0\n\nQUIT\nY\n"
before=$(grep -o 'Current length: [0-9.]*' out.txt | cut -d' ' -f3 | tr '\n' ' ')
spline=$(echo "$before" | cut -d' ' -f5)
[ "$(echo "$before" | cut -d' ' -f1-4)" = "10.0000 7.8540 7.0000 3.1416" ] || { cat out.txt >&2; fail "measured $before"; }
grep -q 'included angle: 90' out.txt || { cat out.txt >&2; fail "the arc's angle was not reported"; }

run 0 curves.dfd "${view}LENGTHEN\nI\n2\n9,0\n\nLENGTHEN\nI\nA\n30\n20,5\n\nLENGTHEN\nT\n10\n34,2\n\nLENGTHEN\nP\n50\n66,2\n\nLENGTHEN\nI\n1\n50,0\n\nLENGTHEN\nD\n11,0\n15,0\nU\n\nEND\n"
grep -q 'cannot\|Invalid\|not valid' out.txt && { cat out.txt >&2; fail "a change was refused"; }
# Reopened: the line 12, the arc 120 degrees of radius 5, the polyline 10, the elliptical arc 1 longer, the spline
# half as long. The picks lie on the curves as they now are.
run 0 curves.dfd "${view}LENGTHEN\n5,0\n20,5\n34,5\n52,-2\n60,0\n\nQUIT\nY\n"
after=$(grep -o 'Current length: [0-9.]*' out.txt | cut -d' ' -f3 | tr '\n' ' ')
half=$(awk -v s="$spline" 'BEGIN { printf "%.4f", s / 2 }')
[ "$after" = "12.0000 10.4720 10.0000 4.1416 $half " ] || { cat out.txt >&2; fail "reopened lengths $after, expected 12.0000 10.4720 10.0000 4.1416 $half"; }
grep -q 'included angle: 120' out.txt || { cat out.txt >&2; fail "the arc's angle is not 120"; }
echo "curve_length_end_to_end: all runs as expected"
