#!/bin/sh
# End-to-end run of SPELL, MTEXTPROP and LEADER through the drafter program without a terminal.
#
#   tests/app/spell_leader_end_to_end.sh PATH/TO/drafter
#
# One script writes the text "teh cat" and corrects it through SPELL's correction dialog (replacement=the,
# change), makes a multi-line text and sets its height to 2 in MTEXTPROP's dialog, draws a three-point
# LEADER (a dimension variable and a word that is none typed at its prompts) with a typed annotation line and one whose vertices Undo takes back, and ENDs. Reopened (through the tagged interchange export): the text
# reads "the cat", the multi-line text has height 2, the leader has 3 vertices and its annotation.
# A word added from the dialog goes to the user dictionary file and is accepted by the next run. A language
# and user dictionary chosen in SPELL's settings dialog are in effect in the next run.
# Runs in a private folder it removes.
name=spell_leader_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

run 0 "" 'TEXT\n0,0\n1\n0\nteh cat\nZOOM\nE\nSPELL\nALL\n\nreplacement=the\nchange\n'\
'MTEXT\n0,20\n20,10\nhello world\n\nZOOM\nE\nMTEXTPROP\n0.4,19.9\nheight=2\n\n\n'\
'LEADER\nLINECOLOR\n3\n30,0\n35,5\nNOSUCHWORD\n40,5\n\nLeader note\n\n'\
'LEADER\n60,0\n65,5\n67,5\nU\nU\n70,0\n75,5\n\n\n\nSAVE\nplan\nEND\n'
[ -f plan.dfd ] || { cat out.txt >&2; fail "the drawing was not saved"; }
grep -q -x 'Dialog spell_correction:' out.txt || { cat out.txt >&2; fail "SPELL showed no correction dialog"; }

printf 'EXPORTTAGGED\nlook\n\nQUIT\n' > look.dfc
"$drafter" plan.dfd look.dfc < /dev/null > look.txt 2>&1 || { cat look.txt >&2; fail "plan.dfd could not be exported"; }
flat=$(tr -d '\r' < look.dfi | tr '\n' '|')
grep -q -x 'the cat' look.dfi || { cat out.txt >&2; fail "the text was not corrected to 'the cat'"; }
grep -q -x 'teh cat' look.dfi && fail "the old text is still there"
# The multi-line text: its height (group 40) is 2.
echo "$flat" | grep -q 'DrMText|[^F]*|40|2\.000000|' || { cat out.txt >&2; fail "the multi-line text's height is not 2"; }
# The leader: 3 vertices (group 76) and the annotation text beside it, linked by its handle (group 340).
echo "$flat" | grep -q 'DrLeader|.*|76|3|' || { cat look.dfi >&2; fail "the leader does not have 3 vertices"; }
grep -q -x 'Leader note' look.dfi || fail "the leader's annotation is missing"
# The first leader's groups (up to the next object's start) and the handle of the text after it.
leader=$(echo "$flat" | grep -o '|0|Leader|.*' | sed 's/^|0|Leader|//; s/|0|[A-Z][A-Za-z_]*|.*//')
text=$(echo "$flat" | grep -o '|0|Leader|.*' | grep -o '|0|FormattedText|.*' | grep -o '|5|[0-9A-F]*|' | head -1 | cut -d'|' -f3)
echo "$leader" | grep -q "|340|$text|" || { cat out.txt >&2; fail "the leader is not linked to its annotation ($text)"; }
# LINECOLOR typed at LEADER's first prompt set the dimension variable; the leader took the current style with
# it and was recomputed: drawn in the style's line colour 3 (group 62), its own colour the current one, by layer
# (group 77). A word that is no variable is invalid input and the prompt repeats.
echo "$leader" | grep -q '^5|[0-9A-F]*|100|DrEntity|8|0|62|3|' || { echo "$leader" >&2; fail "the leader was not recomputed from its style"; }
echo "$leader" | grep -q '|77|256|' || { echo "$leader" >&2; fail "the leader's own colour is not the current colour"; }
grep -q 'NOSUCHWORD' out.txt && grep -q -x 'Invalid input.' out.txt || { cat out.txt >&2; fail "a word that is no variable was not refused"; }
# Undo takes the last vertex back, never the first; a leader whose annotation is neither typed nor picked is
# kept without one: the second leader has its first point and the two typed after the undos.
[ "$(grep -c -x 'DrLeader' look.dfi)" = 2 ] || { cat out.txt >&2; fail "not exactly two leaders were made"; }
echo "$flat" | grep -q '|60\.000000|20|0\.000000|30|0\.000000|10|70\.000000|' ||
    { cat out.txt >&2; fail "Undo did not take the second vertex back"; }

# The user dictionary: a word added from the correction dialog is written to words.txt in the profile folder
# (a word per line) and is accepted by the next run.
run 0 "" 'TEXT\n0,0\n1\n0\nzorkk cat\nSPELL\nALL\n\nadd\nQUIT\n'
words=$(find "$HOME" -name words.txt)
[ -n "$words" ] && [ "$(cat "$words")" = zorkk ] || { cat out.txt >&2; fail "the added word was not written to words.txt"; }
run 0 "" 'TEXT\n0,0\n1\n0\nzorkk cat\nSPELL\nALL\n\nQUIT\n'
grep -q -x 'Dialog spell_correction:' out.txt && { cat out.txt >&2; fail "the added word is flagged again"; }
# The settings dialog's language and dictionary are kept for the next session. A British dictionary stands in
# a support folder: "colour" is flagged in American English, and the settings dialog (row 1, the second
# installed language) switches to British English and a user dictionary holding "zorkk", after which the word
# is accepted and the correction dialog ends. A new session checks "colour zorkk" without a flag.
mkdir -p dicts
printf 'SET UTF-8\n' > dicts/en_GB.aff
printf '3\ncat\ncolour\nthe\n' > dicts/en_GB.dic
printf 'zorkk\n' > mine.txt
export SupportPath="$dir/dicts"
run 0 "" 'TEXT\n0,0\n1\n0\ncolour cat\nSPELL\nALL\n\nsettings\nlanguages=1\n'"dictionary_file=$dir/mine.txt"'\n\nQUIT\n'
[ "$(grep -c -x 'Dialog spell_correction:' out.txt)" = 1 ] || { cat out.txt >&2; fail "colour was not flagged once in American English"; }
grep -q -x 'Dialog spell_settings:' out.txt || { cat out.txt >&2; fail "the settings dialog did not open"; }
run 0 "" 'TEXT\n0,0\n1\n0\ncolour zorkk\nSPELL\nALL\n\nQUIT\n'
grep -q -x 'Dialog spell_correction:' out.txt && { cat out.txt >&2; fail "the chosen language or dictionary was not kept"; }
echo "$name: all runs as expected"
