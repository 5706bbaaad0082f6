#!/bin/sh
# End to end: the drafter program runs a script that places a constant attribute definition and two text
# lines, the second continuing below the first from an empty start point, and saves with END; reopened,
# ATTDEF shows the constant mode it was left with and TEXT offers the last rotation, both filed with the
# drawing. Typed distances and angles in other unit forms: a fraction for the height, degrees-minutes for
# the rotation.
#
#   tests/app/attribute_text_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=attribute_text_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
run 0 plan.dfd 'END\n'
empty=$(wc -c < plan.dfd)
run 0 plan.dfd 'ATTDEF\nC\n\nnum\n7\n1,1\n1/2\n0\nTEXT\n2,2\n1/4\n15d30'"'"'\nFirst\nTEXT\n\nSecond\nEND\n'
grep -q 'Attribute modes: Invisible N, Constant Y, Verify N, Preset N' out.txt || { cat out.txt >&2; fail "the constant mode was not shown"; }
grep -q 'Attribute prompt' out.txt && { cat out.txt >&2; fail "a constant attribute asked for a prompt"; }
grep -q 'Height <0.5>: 1/4' out.txt || { cat out.txt >&2; fail "the text did not start from the definition's height"; }
grep -q 'Text: Second' out.txt || { cat out.txt >&2; fail "the second line was not asked for"; }
[ "$(grep -c 'Height <' out.txt)" -eq 2 ] || { cat out.txt >&2; fail "the continued line asked for a height"; }
[ "$(wc -c < plan.dfd)" -gt "$empty" ] || fail "the drawing did not grow with its texts"
run 0 plan.dfd 'ATTDEF\n\nTAG\nV\n5,5\n\n\nTEXT\n0,0\n\n\nx\nQUIT\n'
grep -q 'Constant Y' out.txt || { cat out.txt >&2; fail "the reopened drawing lost the attribute mode word"; }
grep -q 'Rotation angle <15.5>: ' out.txt || { cat out.txt >&2; fail "the reopened drawing lost the last text rotation"; }
echo "attribute_text_end_to_end: all runs as expected"
