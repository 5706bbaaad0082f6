#!/bin/sh
# The console text of the drafter program without a terminal, as a newcomer reads it.
#
#   tests/app/console_text_end_to_end.sh PATH/TO/drafter
#
# 1. The first run on a fresh profile and the run after it show the start-up banner once each; its system
#    line names the system (no number before the system's name).
# 2. Progress off a terminal: two SAVEs and an END print each save's start and its end at 100 %, no line
#    between and no run that stops short of its end; at a terminal the save's progress ends at 100 %.
# 3. The status texts of HATCH, BOUNDARY and HATCHEDIT during their picks, and AREA's, each end their line:
#    every prompt that follows starts on a fresh line.
# Runs in a private folder it removes.
name=console_text_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

# 1. One banner, on the first run (no configuration yet) and on the next.
for pass in first second; do
    run 0 "" 'QUIT\n'
    [ "$(grep -c -x 'Release 1.0' out.txt)" = 1 ] || { cat out.txt >&2; fail "the $pass run does not show one banner"; }
    [ "$(grep -c '^Running on ' out.txt)" = 1 ] || { cat out.txt >&2; fail "the $pass run has no one system line"; }
    grep -q '^Running on [0-9]' out.txt && { cat out.txt >&2; fail "the system line starts with a number"; }
    grep -q "^Running on $(uname -s)" out.txt || { cat out.txt >&2; fail "the system line does not name the system"; }
done

# 2. Each save prints its start and its end, nothing between.
run 0 "" 'CIRCLE\n5,5\n3\nSAVE\nplan\nCIRCLE\n9,5\n1\nSAVE\nEND\n'
grep '^Saving ' out.txt > saving.txt
[ "$(grep -c '^Saving .* 0%$' saving.txt)" = 3 ] && [ "$(grep -c '^Saving .* 100%$' saving.txt)" = 3 ] &&
    [ "$(wc -l < saving.txt)" = 6 ] || { cat out.txt >&2; fail "a save's progress does not show its start and its end"; }
# In order: every start is followed by its end.
awk '/ 0%$/ { if (open) bad = 1; open = 1 } / 100%$/ { if (!open) bad = 1; open = 0 }
     END { exit bad || open }' saving.txt || { cat saving.txt >&2; fail "a progress run stops short of its end"; }
# At a terminal the save's progress line is rewritten in place and ends at 100 %.
printf '%s\n' \
    "Command: ${tab}CIRCLE" \
    "Centre point of circle or [3P/2P/Ttr]: ${tab}5,5" \
    "Radius of circle or [Diameter]: ${tab}3" \
    "Command: ${tab}SAVE" \
    "Save drawing as <drawing1.dfd>: ${tab}typed" \
    'Saving the drawing 100%' \
    "Command: ${tab}QUIT" > steps.txt
python3 "$lib/typed_session.py" "$drafter" steps.txt || fail "at a terminal the save's progress does not end at 100 %"

# 3. Status texts on their own lines.
run 0 "" 'POLYLINE\n0,0\n10,0\n10,8\n0,8\nC\nCIRCLE\n5,4\n2\nPOLYLINE\n20,0\n30,0\n30,8\n20,8\nC\n'\
'HATCH\nU\n0\n1\nN\n\n1,5\n\nHATCHEDIT\nL\nP\nU\n90\n0.5\nN\nZOOM\nE\nBOUNDARY\n\n25,4\n\n'\
'AREA\nO\nL\nQUIT\nY\n'
for status in 'Looking at everything visible...' 'Selecting everything visible...' \
    'Reading the boundary set...' 'Looking for islands...'; do
    grep -q -F -x "$status" out.txt || { cat out.txt >&2; fail "'$status' is not a line of its own"; }
done
# No status text runs on into other text, and the prompt after the island search starts its own line.
grep -n '\.\.\..' out.txt && { cat out.txt >&2; fail "a status text runs on into the next text"; }
grep -A1 -x 'Looking for islands...' out.txt | tail -n 1 | grep -q '^Pick an internal point' ||
    { cat out.txt >&2; fail "the prompt after the island search does not start a line"; }
[ "$(grep -c -x 'Looking at everything visible...' out.txt)" = 2 ] ||
    { cat out.txt >&2; fail "HATCH and BOUNDARY do not each show their search"; }
grep -q '^Area = 80.0000, Perimeter = 36.0000' out.txt || { cat out.txt >&2; fail "AREA's answer is not a line"; }
grep -q -x 'Command: QUIT' out.txt || { cat out.txt >&2; fail "the prompt after AREA does not start a line"; }
exit 0
