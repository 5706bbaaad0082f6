#!/bin/sh
# End to end: drafter --serve on a new drawing; drafter_send sends a circle and an arc, then END (the save)
# and QUIT. The served drawing draws the same picture as the drawing the same commands make from a script
# (and not the empty one), and reopened it offers the circle's radius. A second server answers the
# drawing item with the drawing's path, and after SAVEAS with the new one.
#
#   tests/app/command_server_end_to_end.sh PATH/TO/drafter PATH/TO/drafter_send PATH/TO/drawing_png
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=command_server_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
send=${2:?usage: $name.sh PATH/TO/drafter PATH/TO/drafter_send PATH/TO/drawing_png}
png=${3:?usage: $name.sh PATH/TO/drafter PATH/TO/drafter_send PATH/TO/drawing_png}
case $send in /*) ;; *) send=$(cd "$OLDPWD" && pwd)/$send ;; esac
case $png in /*) ;; *) png=$(cd "$OLDPWD" && pwd)/$png ;; esac
export XDG_RUNTIME_DIR="$dir/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$drafter" --serve plan.dfd < /dev/null > served.txt 2>&1 &
server=$!
waited=0
until [ -S "$XDG_RUNTIME_DIR/drafter/commands-1" ]; do
    kill -0 "$server" 2>/dev/null || { cat served.txt >&2; fail "the server ended before it listened"; }
    [ "$waited" -lt 600 ] || { kill "$server"; fail "the server did not listen within a minute"; }
    sleep 0.1
    waited=$((waited + 1))
done
[ "$(stat -c %a "$XDG_RUNTIME_DIR/drafter/commands-1")" = 600 ] || fail "the socket is not 0600"
[ "$(stat -c %a "$XDG_RUNTIME_DIR/drafter")" = 700 ] || fail "the socket's directory is not 0700"

nl='
'
"$send" "[CIRCLE${nl}5,5${nl}3][ARC${nl}0,0${nl}3,3${nl}6,0]" "[END]" "[QUIT]" ||
    { kill "$server"; fail "drafter_send failed"; }
waited=0
while kill -0 "$server" 2>/dev/null; do
    [ "$waited" -lt 600 ] || { kill "$server"; cat served.txt >&2; fail "the server did not end after QUIT"; }
    sleep 0.1
    waited=$((waited + 1))
done
wait "$server" || { cat served.txt >&2; fail "the server exited $?"; }
[ -e "$XDG_RUNTIME_DIR/drafter/commands-1" ] && fail "the socket was left behind"
[ -f plan.dfd ] || { cat served.txt >&2; fail "the served drawing was not saved"; }
grep -q 'End point of arc: 6,0' served.txt || { cat served.txt >&2; fail "the arc did not run"; }

# The same commands from a script draw the same picture; an empty drawing does not.
run 0 same.dfd 'CIRCLE\n5,5\n3\nARC\n0,0\n3,3\n6,0\nEND\n'
run 0 empty.dfd 'END\n'
for d in plan same empty; do
    "$png" $d.dfd $d.png 200 150 > png.txt 2>&1 || { cat png.txt >&2; fail "$d.dfd cannot be drawn"; }
done
cmp -s plan.png same.png || fail "the served drawing draws otherwise than the scripted one"
cmp -s plan.png empty.png && fail "the served drawing draws nothing"
run 0 plan.dfd 'CIRCLE\n1,1\n\nQUIT\n'
grep -q 'Radius of circle or \[Diameter\] <3>: ' out.txt || { cat out.txt >&2; fail "the reopened drawing's last radius is not 3"; }
# The drawing item follows the session's drawing.
"$drafter" --serve first.dfd < /dev/null > second.txt 2>&1 &
server=$!
waited=0
until [ -S "$XDG_RUNTIME_DIR/drafter/commands-1" ]; do
    kill -0 "$server" 2>/dev/null || { cat second.txt >&2; fail "the second server ended before it listened"; }
    [ "$waited" -lt 600 ] || { kill "$server"; fail "the second server did not listen within a minute"; }
    sleep 0.1
    waited=$((waited + 1))
done
here=$(pwd -P)
[ "$("$send" --request drawing)" = "$here/first.dfd" ] || { kill "$server"; fail "the drawing item is not first.dfd"; }
"$send" "[SAVEAS${nl}renamed.dfd]" || { kill "$server"; fail "SAVEAS could not be sent"; }
got=$("$send" --request drawing)
"$send" "[QUIT]"
wait "$server"
[ "$got" = "$here/renamed.dfd" ] || { cat second.txt >&2; fail "after SAVEAS the drawing item is $got"; }
echo "$name: all runs as expected"
