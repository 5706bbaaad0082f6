#!/bin/sh
# End to end: the drafter program draws a closed line, a point, a solid, a trace, a face and a text from a
# script, picks a window as the plot area, plots it and saves with END; a second run plots the same window
# of the reopened drawing to the same picture, and an empty answer then keeps the window letter; a window
# whose corners coincide stops the script and plots nothing. The picture itself is compared with its reference
# by tests_app_devices.
#
#   tests/app/entity_create_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=entity_create_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
run 0 kinds.dfd 'LINE\n0,0\n10,0\n10,10\nC\nPOINT\n5,5\nSOLID\n20,0\n30,0\n20,10\n30,10\n\nTRACE\n1\n0,20\n10,20\n10,30\n\nFACE3D\n40,0,0\n50,0,0\n50,10,5\n40,10,5\n\nTEXT\n0,40\n2\n0\nHello\nPLOT\nW\n-5,-5\n60,50\nfirst.png\nEND\n'
grep -q 'Plotted to first.png' out.txt || { cat out.txt >&2; fail "the window was not plotted"; }
grep -q 'Plotting 2 of 2, 0 steps left' out.txt || { cat out.txt >&2; fail "the plot's progress was not shown"; }
head -c 8 first.png | od -c | grep -q 'P   N   G' || fail "first.png is not a PNG"
[ -s kinds.dfd ] || fail "the drawing was not saved"
# The reopened drawing plots the same window to the same picture; the letter chosen is kept for the next plot.
run 0 kinds.dfd 'PLOT\nW\n-5,-5\n60,50\nsecond.png\nPLOT\n\n-5,-5\n60,50\nthird.png\nQUIT\n'
cmp -s first.png second.png || fail "the reopened drawing did not plot the same picture"
grep -q 'Display/Extents/Limits/View/Window <W>' out.txt || { cat out.txt >&2; fail "the kept area was not offered"; }
cmp -s first.png third.png || fail "the kept window did not plot the same picture"
# Equal corners are refused; the script stops and nothing is plotted.
run 2 kinds.dfd 'PLOT\nW\n3,3\n3,3\nnone.png\nQUIT\n'
grep -q 'the same point' out.txt || { cat out.txt >&2; fail "equal corners were not refused"; }
[ -e none.png ] && fail "a refused window plotted"
echo "entity_create_end_to_end: all runs as expected"
