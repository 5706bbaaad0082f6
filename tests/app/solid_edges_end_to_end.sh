#!/bin/sh
# End to end: the drafter program makes a 2 x 3 x 4 box, sets FILLET's radius to 0.5 and picks the box's
# top edge along x with FILLET; the round takes (1 - pi/4) r^2 L = 0.1073 off the volume. Saved and
# reopened, MASSPROP measures the same. UNDO brings the edge back. CHAMFER cycles the base face and chamfers
# its loop.
#
#   tests/app/solid_edges_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=solid_edges_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

run 0 box.dfd 'BOX\n0,0,0\n2,3\n4\nFILLET\nR\n0.5\nZOOM\nW\n-5,-5\n10,10\nFILLET\n1,0\n\nMASSPROP\nALL\n\nY\nfirst\nEND\n'
grep -q 'Invalid input' out.txt && { cat out.txt >&2; fail "a script answer was refused"; }
grep -q '^Volume: 23.8927$' first.txt || { cat first.txt out.txt >&2; fail "the rounded box does not measure 24 - 0.1073"; }
run 0 box.dfd 'MASSPROP\nALL\n\nY\nsecond\nQUIT\nY\n'
cmp -s first.txt second.txt || { diff first.txt second.txt >&2; fail "the reopened drawing measures otherwise"; }
run 0 undo.dfd 'BOX\n0,0,0\n2,3\n4\nFILLET\nR\n0.5\nZOOM\nW\n-5,-5\n10,10\nFILLET\n1,0\n\nUNDO\n1\nMASSPROP\nALL\n\nY\nthird\nQUIT\nY\n'
grep -q '^Volume: 24.0000$' third.txt || { cat third.txt out.txt >&2; fail "UNDO did not bring the edge back"; }
# CHAMFER: the picked edge's faces cycled with Next back to the first, accepted; that face's loop of four
# edges chamfered by 0.2 along it and 0.5 along the sides.
run 0 chamfer.dfd 'BOX\n0,0,0\n2,3\n4\nCHAMFER\nD\n0.2\n0.5\nZOOM\nW\n-5,-5\n10,10\nCHAMFER\n1,0\nN\nN\nOK\nMASSPROP\nALL\n\nY\nfourth\nQUIT\nY\n'
[ "$(grep -c 'Base surface selection' out.txt)" = 3 ] || { cat out.txt >&2; fail "the face choice was not asked three times"; }
grep -q '^Volume: 23.4667$' fourth.txt || { cat fourth.txt out.txt >&2; fail "the chamfered box does not measure 23.4667"; }
echo "solid_edges_end_to_end: all runs as expected"
