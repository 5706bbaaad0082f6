#!/bin/sh
# End to end: the drafter program runs a script of circles and arcs in several forms on a new drawing,
# a circle of 2.5 then one of 4, UNDO of the last, END; reopened, CIRCLE offers 2.5 as its radius. A
# circle touching two circles (Ttr) is made from a script and its radius is offered when reopened.
#
#   tests/app/arc_circle_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=arc_circle_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
run 0 plan.dfd 'END\n'
empty=$(wc -c < plan.dfd)
run 0 plan.dfd 'ARC\n0,0\n3,3\n6,0\nARC\n5,0\nC\n0,0\nA\n90\nARC\n5,0\nE\n0,5\nR\n5\nCIRCLE\n3P\n0,0\n4,0\n0,4\nCIRCLE\n2PT\n0,0\n6,0\nCIRCLE\n5,5\n2.5\nCIRCLE\n10,10\n4\nUNDO\n1\nEND\n'
grep -q 'Radius of circle or \[Diameter\] <2.5>: 4' out.txt || { cat out.txt >&2; fail "the second circle did not offer 2.5"; }
[ "$(wc -c < plan.dfd)" -gt "$empty" ] || fail "the drawing did not grow with its circles and arcs"
run 0 plan.dfd 'CIRCLE\n1,1\n\nQUIT\n'
grep -q 'Radius of circle or \[Diameter\] <2.5>: ' out.txt || { cat out.txt >&2; fail "the reopened drawing's last radius is not 2.5"; }
run 0 touch.dfd 'CIRCLE\n0,0\n2\nCIRCLE\n10,0\n2\nCIRCLE\nTTR\n0,2\n10,2\n5\nEND\n'
grep -q 'Point on object for second tangent of circle: 10,2' out.txt || { cat out.txt >&2; fail "Ttr did not ask for the second object"; }
grep -q 'No circle can be made' out.txt && { cat out.txt >&2; fail "the circle touching both was refused"; }
run 0 touch.dfd 'CIRCLE\n1,1\n\nQUIT\n'
grep -q 'Radius of circle or \[Diameter\] <5>: ' out.txt || { cat out.txt >&2; fail "the touching circle's radius is not the last radius"; }
echo "arc_circle_end_to_end: all runs as expected"
