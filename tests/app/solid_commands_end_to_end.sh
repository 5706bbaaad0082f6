#!/bin/sh
# End to end: the drafter program runs a script of solid commands: a box, a cylinder, a circle extruded with a
# taper, a closed polyline revolved, the box and the cylinder united, the extruded solid sliced, and MASSPROP
# written to a file; END saves. Reopened, MASSPROP writes the same report; the drawing's source-entity setting
# (1 in a new drawing) erased the circle and the polyline. A saved box drawn by tools/drawing_png lights the
# outline of its 2 x 3 plan.
#
#   tests/app/solid_commands_end_to_end.sh PATH/TO/drafter PATH/TO/drawing_png
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=solid_commands_end_to_end
png=${2:?usage: $name.sh PATH/TO/drafter PATH/TO/drawing_png}
case $png in /*) ;; *) png=$(pwd)/$png ;; esac
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

# New entities are found by typed points once a regeneration has drawn them: hence the zooms.
run 0 plan.dfd 'BOX\n0,0,0\n2,3\n4\nCYLINDER\n10,0,0\n1\n5\nCIRCLE\n20,0\n2\nPOLYLINE\n30,0\n32,0\n32,2\n30,2\nC\nZOOM\nW\n-10,-10\n40,30\nEXTRUDE\n22,0\n\n3\n10\nREVOLVE\n32,1\n\n29,0\n29,5\n\nZOOM\nW\n-10,-10\n40,30\nUNION\n0,1.5\n11,0\n\nSLICE\n21.47,0\n\n0,0,1\n1,0,1\n0,1,1\n21,0,2\nMASSPROP\nALL\n\nY\nfirst\nEND\n'
grep -q 'Invalid input' out.txt && { cat out.txt >&2; fail "a script answer was refused"; }
grep -q ' 0 found' out.txt && { cat out.txt >&2; fail "a typed point picked nothing"; }
[ -s first.txt ] || { cat out.txt >&2; fail "MASSPROP wrote no report file"; }
[ "$(grep -c 'Volume' first.txt)" = 1 ] || { cat first.txt >&2; fail "the report has no single volume line"; }

run 0 plan.dfd 'MASSPROP\nALL\n\nY\nsecond\nEXPORTTAGGED\nplan\n\nQUIT\n'
cmp -s first.txt second.txt || { diff first.txt second.txt >&2; fail "the reopened drawing measures otherwise"; }
[ "$(grep -c '^Solid$' plan.dfi)" = 3 ] || fail "the reopened drawing does not hold the three solids"
grep -q '^Circle$' plan.dfi && fail "the extruded circle was kept although the source-entity setting is 1"
grep -q '^Vertex2d$' plan.dfi && fail "the revolved polyline was kept although the source-entity setting is 1"

# The box's edges in the picture: the lit pixels span a 2 x 3 outline, about its perimeter in number.
run 0 box.dfd 'BOX\n0,0,0\n2,3\n4\nEND\n'
"$png" box.dfd box.png 200 150 > png.txt 2>&1 || { cat png.txt >&2; fail "box.dfd cannot be drawn"; }
python3 "$lib/png_lit_box.py" box.png > lit.txt || fail "box.png cannot be read"
read x0 y0 x1 y1 count < lit.txt
[ "$x0" != none ] || fail "the box lights no pixel"
w=$((x1 - x0)) h=$((y1 - y0))
[ $((w * 3 * 10)) -ge $((h * 2 * 9)) ] && [ $((w * 3 * 10)) -le $((h * 2 * 11)) ] ||
    fail "the lit outline is $w x $h, not of the box's 2 x 3 plan"
[ "$count" -ge $((2 * (w + h) * 8 / 10)) ] && [ "$count" -le $((2 * (w + h) * 12 / 10)) ] ||
    fail "$count pixels lit, not the outline's $((2 * (w + h)))"
echo "solid_commands_end_to_end: all runs as expected"
