#!/bin/sh
# End to end: the console host has a drawing view of its own. One script draws a line and a circle, zooms to a
# window around the circle, picks the circle by a typed point at "Select objects:", changes its colour and
# saves with END; run headless and run on the window host (Qt's offscreen platform), the two saved drawings
# hold the same entities. A script whose PAN gets an answer that is no displacement stops at that line with
# exit status 2 and leaves the drawing unsaved; a bad --screen= value is refused before anything starts.
#
#   tests/app/headless_view_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=headless_view_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
script='LINE\n0,0\n10,0\n\nCIRCLE\n6,4\n3\nZOOM\nW\n2,0\n10,8\nCHANGE\n9,4\n\nP\nC\n1\n\nEND\nQUIT\n'

run 0 console.dfd "$script"
grep -q 'no drawing view' out.txt && { cat out.txt >&2; fail "ZOOM found no drawing view on the console host"; }
grep -q '1 found' out.txt || { cat out.txt >&2; fail "the typed point picked nothing on the console host"; }
[ -s console.dfd ] || fail "the console host's END saved no drawing"

printf '%b' "$script" > job.dfc
mkdir -p "$dir/run" && chmod 700 "$dir/run"
env -u DRAFTER_CONSOLE -u DISPLAY WAYLAND_DISPLAY=offscreen QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$dir/run" \
    timeout 120 "$drafter" window.dfd job.dfc < /dev/null > out.txt 2>&1
status=$?
[ "$status" -eq 0 ] || { cat out.txt >&2; fail "the window host's run exited $status"; }
grep -q '1 found' out.txt || { cat out.txt >&2; fail "the typed point picked nothing on the window host"; }
[ -s window.dfd ] || fail "the window host's END saved no drawing"

# The entities of the two drawings, as the interchange export writes them.
entities() {
    awk '/^ENTITIES$/ { on = 1 } on { print } on && /^END_SECTION$/ { exit }' "$1"
}
for form in console window; do
    run 0 "$form.dfd" "EXPORTTAGGED\n$form\n\nQUIT\n"
    [ -s "$form.dfi" ] || { cat out.txt >&2; fail "$form.dfd was not exported"; }
    entities "$form.dfi" > "$form.txt"
done
grep -q '^Circle$' console.txt || fail "the export has no entities section with the circle"
cmp -s console.txt window.txt || { diff console.txt window.txt | head -20 >&2; fail "the two hosts saved other entities"; }

# A refusing command stops the script at its line: exit 2, nothing saved.
run 2 stop.dfd 'LINE\n0,0\n5,5\n\nPAN\nnot a point\nCIRCLE\n1,1\n1\nEND\n'
[ -e stop.dfd ] && fail "the stopped script's drawing was saved"
grep -q 'CIRCLE' out.txt && { cat out.txt >&2; fail "the script ran on past the refused PAN"; }

"$drafter" --screen=0x768 plan.dfd job.dfc < /dev/null > out.txt 2>&1
status=$?
[ "$status" -eq 1 ] || { cat out.txt >&2; fail "a bad --screen= value exited $status, expected 1"; }
grep -q -- '--screen=' out.txt || { cat out.txt >&2; fail "a bad --screen= value was not reported"; }
[ -e plan.dfd ] && fail "a refused start made a drawing"
echo "headless_view_end_to_end: all runs as expected"
