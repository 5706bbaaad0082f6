#!/bin/sh
# End to end: the first start without a configuration builds the default one (an image-file plotter in slot
# 2) without asking, and reads it back the next time; a script draws on a new drawing, saves it with END, and
# a second run plots the reopened drawing's extents to a PNG; a plot to a file that cannot be written leaves
# nothing behind and says so. The picture itself is compared with its reference by tests_app_devices.
#
#   tests/app/plot_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=plot_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
run 0 plan.dfd 'POLYLINE\n0,0\n10,0\n10,10\nC\nCIRCLE\n5,5\n3\nEND\n'
grep -q 'no configuration yet' out.txt || { cat out.txt >&2; fail "the first start did not build the default configuration"; }
[ -s "$XDG_CONFIG_HOME/drafter/drafter.dfk" ] || fail "the configuration was not saved"
run 0 plan.dfd 'PLOT\nE\n\nQUIT\n'
grep -q 'no configuration yet' out.txt && { cat out.txt >&2; fail "the saved configuration was not read back"; }
grep -q 'Plotted to .*plan.png' out.txt || { cat out.txt >&2; fail "the extents were not plotted"; }
[ -s plan.png ] || fail "no plan.png"
head -c 8 plan.png | od -c | grep -q 'P   N   G' || fail "plan.png is not a PNG"
run 0 plan.dfd 'PLOT\nE\nmissing/dir/out.png\nQUIT\n'
grep -q 'could not be written' out.txt || { cat out.txt >&2; fail "a plot that cannot be written was not reported"; }
[ -e missing ] && fail "a failed plot left a file behind"
echo "plot_end_to_end: all runs as expected"
