#!/bin/sh
# End to end: a pick finds a curve where it is drawn and not where it is not, for every kind of polyline
# (plain, closed, arc-fit, spline-fit in 2-D and 3-D) and a SPLINE, each once drawn and edited before the
# view is regenerated (the pick reads the recorded display lists) and once after it (the pick draws the
# entity afresh: an edit in place forgets what was recorded for it). ERASE tells how many objects a pick
# found.
#
#   tests/app/curve_pick_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=curve_pick_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

zoom='ZOOM\nW\n-15,-15\n30,30\n'
square='0,0\n10,0\n10,10\n0,10\n\n'
# kind|the drawing and its edit|a point on the drawn curve (no frame vertex)|a point off it
# The fitted curves' frames are not drawn: a point on the frame is off the curve. A new drawing's spline
# fit draws one span, the chord from the first frame vertex to the last; the arc fit through three points
# of a circle draws the circle.
cases="plain|POLYLINE\n${square}|10,5|5,5
closed|POLYLINE\n${square}POLYEDIT\nL\nC\nX\n|0,5|5,5
arc-fit|POLYLINE\n10,0\n0,10\n-10,0\n\nPOLYEDIT\nL\nF\nX\n|7.0711,7.0711|5,5
spline-fit|POLYLINE\n${square}POLYEDIT\nL\nS\nX\n|0,5|10,5
3-D spline-fit|POLYLINE3D\n0,0,0\n10,0,0\n10,10,0\n0,10,0\n\nPOLYEDIT\nL\nS\nX\n|0,5|10,5
spline|SPLINE\n0,0\n10,10\n20,0\n\n\n\n|10,10|10,0"

# found POINT: the count ERASE's pick at POINT found, from out.txt.
found() {
    grep -A1 "^Select objects: $1\$" out.txt | sed -n 's/^\([0-9]*\) found$/\1/p' | head -n 1
}
n=0
printf '%s\n' "$cases" | {
    while IFS='|' read -r kind draw on off; do
        for order in before after; do
            n=$((n + 1))
            if [ $order = before ]; then script="$draw$zoom"; else script="$zoom$draw"; fi
            run 0 "pick$n.dfd" "${script}ERASE\n$off\n\nERASE\n$on\n\nQUIT\nY\n"
            [ "$(found "$off")" = 0 ] || { cat out.txt >&2; fail "$kind ($order the zoom): a pick at $off, off the curve, found it"; }
            [ "$(found "$on")" = 1 ] || { cat out.txt >&2; fail "$kind ($order the zoom): a pick at $on, on the curve, did not find it"; }
        done
    done
}
[ $? -eq 0 ] || exit 1
echo "curve_pick_end_to_end: all runs as expected"
