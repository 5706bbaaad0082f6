#!/bin/sh
# End to end on the window host: the drafter program opens its main window (Qt's offscreen platform standing
# in for a desktop), runs a script that draws a circle of 3 in the drawing view, zooms to a window around it,
# saves with END and quits; reopened on the console host, CIRCLE offers 3 as its radius.
#
#   tests/app/window_host_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=window_host_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
printf 'CIRCLE\n6,4\n3\nZOOM\nW\n3,1\n9,7\nEND\nQUIT\n' > job.dfc
mkdir -p "$dir/run" && chmod 700 "$dir/run"
env -u DRAFTER_CONSOLE -u DISPLAY WAYLAND_DISPLAY=offscreen QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$dir/run" \
    timeout 120 "$drafter" plan.dfd job.dfc < /dev/null > out.txt 2>&1
status=$?
[ "$status" -eq 0 ] || { cat out.txt >&2; fail "the window host's run exited $status"; }
grep -q 'Radius of circle or \[Diameter\]: 3' out.txt || { cat out.txt >&2; fail "the circle was not asked for"; }
grep -q 'Second point: 9,7' out.txt || { cat out.txt >&2; fail "ZOOM did not ask for the window's other corner"; }
grep -q 'no drawing view' out.txt && { cat out.txt >&2; fail "ZOOM found no drawing view on the window host"; }
[ -s plan.dfd ] || fail "the window host's END saved no drawing"
run 0 plan.dfd 'CIRCLE\n1,1\n\nQUIT\n'
grep -q 'Radius of circle or \[Diameter\] <3>: ' out.txt || { cat out.txt >&2; fail "the reopened drawing's last radius is not 3"; }
echo "window_host_end_to_end: all runs as expected"
