#!/bin/sh
# End to end: the drafter program without a terminal binds the console host's screen as a graphics device,
# so a script's circles (a command that needs the graphics device) are drawn; END saves
# them, exit 0. Reopened and saved again, the drawing draws the same circles; reopened, CIRCLE offers the
# last radius.
#
#   tests/app/display_binding_end_to_end.sh PATH/TO/drafter PATH/TO/drawing_png
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=display_binding_end_to_end
png=${2:?usage: $name.sh PATH/TO/drafter PATH/TO/drawing_png}
case $png in /*) ;; *) png=$(pwd)/$png ;; esac
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

draw() {  # draw DRAWING: DRAWING.png from the saved drawing
    "$png" "$1.dfd" "$1.png" 200 150 > png.txt 2>&1 || { cat png.txt >&2; fail "$1.dfd cannot be drawn"; }
}
run 0 empty.dfd 'END\n'
draw empty
run 0 plan.dfd 'CIRCLE\n0,0\n20\nCIRCLE\n50,0\n30\nEND\n'
grep -q 'display driver did not start' out.txt && { cat out.txt >&2; fail "the display driver did not start"; }
grep -q 'Radius of circle or \[Diameter\] <20>: 30' out.txt || { cat out.txt >&2; fail "the second circle was not drawn"; }
[ "$(tail -n 1 out.txt)" = "Drafter ends." ] || { cat out.txt >&2; fail "the program's last line is not its end line"; }
draw plan
cmp -s plan.png empty.png && fail "the saved drawing draws no circles"
cp plan.png first.png
run 0 plan.dfd 'END\n'
draw plan
cmp -s plan.png first.png || fail "the reopened and saved drawing does not draw the same circles"
run 0 plan.dfd 'CIRCLE\n5,5\n\nQUIT\n'
grep -q 'Radius of circle or \[Diameter\] <30>: ' out.txt || { cat out.txt >&2; fail "the reopened drawing's last radius is not 30"; }
echo "display_binding_end_to_end: all runs as expected"
