#!/bin/sh
# End to end: drafter -embedding, headless, driven by drafter_send on the documents topic. A client's Edit,
# GetObject and SetData with a drawing our save wrote (a circle) open it as the embedded drawing; an
# execute adds an arc, and QUIT asks whether to update the client, which (answered Yes, the console's
# default) sends the saved notice. A client's Open of a name holding a blank and a line end runs OPEN and
# nothing else. Show of an item naming a view of a linked drawing restores the view; the drawing's formats
# start with Native, and its native data (a long spline: two chunks) read by GetData in chunks opens as the
# drawing with as many entities. A script's OPEN b.dfd, CIRCLE, END reopens with the circle.
#
#   tests/app/object_server_end_to_end.sh PATH/TO/drafter PATH/TO/drafter_send
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=object_server_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
send=${2:?usage: $name.sh PATH/TO/drafter PATH/TO/drafter_send}
case $send in /*) ;; *) send=$(cd "$OLDPWD" && pwd)/$send ;; esac
export XDG_RUNTIME_DIR="$dir/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
socket="$XDG_RUNTIME_DIR/drafter/commands-1"

# Starts drafter -embedding [drawing]; waits until it listens.
serve() {
    "$drafter" -embedding ${2:+"$2"} < /dev/null > "$1" 2>&1 &
    server=$!
    waited=0
    until [ -S "$socket" ]; do
        kill -0 "$server" 2>/dev/null || { cat "$1" >&2; fail "the server ended before it listened"; }
        [ "$waited" -lt 600 ] || { kill "$server"; fail "the server did not listen within a minute"; }
        sleep 0.1
        waited=$((waited + 1))
    done
}
# Waits until the server has ended.
ended() {
    waited=0
    while kill -0 "$server" 2>/dev/null; do
        [ "$waited" -lt 600 ] || { kill "$server"; cat "$1" >&2; fail "the server did not end after QUIT"; }
        sleep 0.1
        waited=$((waited + 1))
    done
    wait "$server" || { cat "$1" >&2; fail "the server exited $?"; }
}
# Waits until file holds the text.
holds() {
    waited=0
    until grep -q "$2" "$1" 2>/dev/null; do
        [ "$waited" -lt 600 ] || { kill "$server"; cat "$1" >&2; fail "no '$2' within a minute"; }
        sleep 0.1
        waited=$((waited + 1))
    done
}

run 0 circle.dfd 'CIRCLE\n5,5\n3\nEND\n'
[ -f circle.dfd ] || { cat out.txt >&2; fail "the circle was not saved"; }

# The embedded drawing.
serve served.txt
"$send" --stay 60 --documents server/Edit t:Drafter.Drawing t:Letter \
    document/SetHostNames t:Writer t:/home/u/letter.txt document/GetObject t: \
    object/SetData obj native:circle.dfd > client.txt 2>&1 &
client=$!
holds client.txt 'object/SetData 0'
grep -q 'server/Edit 0' client.txt || { cat client.txt >&2; fail "Edit was refused"; }
holds served.txt 'Command: OPEN'
"$send" --request drawing > drawing.txt || fail "the drawing item was not answered"
grep -q 'native-.*\.dfd' drawing.txt || { cat drawing.txt >&2; fail "the client's drawing was not opened"; }
nl='
'
"$send" "[ARC${nl}0,0${nl}3,3${nl}6,0]" "[QUIT]" || { kill "$server"; fail "drafter_send failed"; }
ended served.txt
wait "$client"
grep -q 'End point of arc: 6,0' served.txt || { cat served.txt >&2; fail "the arc did not run"; }
grep -q 'embedded in letter.txt' served.txt || { cat served.txt >&2; fail "QUIT did not ask to update the client"; }
grep -q '^notice [0-9]* 1$' client.txt || { cat client.txt served.txt >&2; fail "the client got no saved notice"; }
[ -e "$socket" ] && fail "the socket was left behind"

# A client's name never becomes command text.
odd="$dir/a b
CIRCLE.dfd"
cp circle.dfd "$odd"
serve odd.txt
"$send" --documents server/Open "t:$odd" > client2.txt 2>&1 || { cat client2.txt >&2; fail "Open was refused"; }
holds odd.txt 'Command: OPEN'
"$send" "[QUIT]" || { kill "$server"; fail "drafter_send failed"; }
ended odd.txt
grep -q 'Centre point of circle' odd.txt && { cat odd.txt >&2; fail "a client's name ran as commands"; }

# A linked drawing of a circle and a spline through 5,000 points (a file of two GetData chunks): Show of an
# object whose item names a view restores that view.
{
    printf 'CIRCLE\n5,5\n3\nSPLINE\n0,0\n'
    i=1
    while [ "$i" -le 5000 ]; do
        printf '%d,%d\n' "$i" $((i % 7))
        i=$((i + 1))
    done
    printf '\n\n\nVIEW\nS\nV1\nZOOM\n2x\nEND\n'
} > views.dfc
"$drafter" views.dfd views.dfc < /dev/null > out.txt 2>&1 || { cat out.txt >&2; fail "views.dfd was not made"; }
# count DRAWING: the number of entities in the drawing, as ERASE's ALL finds them (QUIT keeps the file).
count() {
    run 0 "$1" 'ERASE\nALL\n\nQUIT\n'
    sed -n 's/^\([0-9]*\) found$/\1/p' out.txt | head -n 1
}
entities=$(count views.dfd)
[ "$entities" = 2 ] || { cat out.txt >&2; fail "views.dfd holds $entities entities, not 2"; }
serve views.txt views.dfd
"$send" --documents document/GetObject t:V1 object/Show obj u16:1 > client3.txt 2>&1 ||
    { cat client3.txt >&2; fail "Show was refused"; }
holds views.txt 'View to restore: V1'
# Its formats, and its native data read in chunks: the file written opens as the drawing.
"$send" --documents document/GetObject t:V1 object/EnumFormats obj t: \
    object/GetData obj t:application/x-drafter-native out:native.dfd > client4.txt 2>&1 ||
    { cat client4.txt views.txt >&2; fail "GetData was refused"; }
grep -q '^object/EnumFormats 0 49154$' client4.txt || { cat client4.txt >&2; fail "Native is not the first format"; }
# The block (4 bytes of length, then the file) took more than one chunk of 60,000 bytes.
total=$(sed -n 's/^object\/GetData 0 \([0-9]*\)$/\1/p' client4.txt)
[ "${total:-0}" -gt 60000 ] || { kill "$server"; cat client4.txt >&2; fail "the native data ($total bytes) fits in one chunk"; }
[ "$(wc -c < native.dfd)" -eq $((total - 4)) ] || { kill "$server"; fail "native.dfd is not the block's drawing file"; }
"$send" "[QUIT]" || { kill "$server"; fail "drafter_send failed"; }
ended views.txt
run 0 native.dfd 'CIRCLE\n1,1\n\nQUIT\n'
grep -q 'Radius of circle or \[Diameter\] <3>: ' out.txt || { cat out.txt >&2; fail "the native data is not the drawing"; }
[ "$(count native.dfd)" = "$entities" ] || { cat out.txt >&2; fail "native.dfd does not hold the drawing's $entities entities"; }

# OPEN and NEW can be typed: a script opens b.dfd, adds a circle and saves it.
run 0 b.dfd 'END\n'
run 0 other.dfd 'OPEN\nb.dfd\nCIRCLE\n5,5\n3\nEND\n'
run 0 b.dfd 'CIRCLE\n1,1\n\nQUIT\n'
grep -q 'Radius of circle or \[Diameter\] <3>: ' out.txt || { cat out.txt >&2; fail "b.dfd did not keep the circle"; }
exit 0
