#!/bin/sh
# End to end: the drafter program runs a script whose dialogs answer in the dialog model's console form: the
# creation settings take colour 3 and thickness 2, a line is drawn, a named coordinate system is chosen from
# the UCSDIALOG list, and the drawing is saved. Reopened, the UCS listing shows the chosen system current and
# the creation settings show colour 3 and thickness 2; a cancelled settings dialog changes nothing.
#
#   tests/app/creation_settings_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=creation_settings_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
run 0 plan.dfd 'UCS\nO\n5,5\nUCS\nS\ntilted\nUCS\nW\nCREATIONSETTINGS\ncolour=3\nthickness=2\n\nLINE\n0,0\n3,3\n\nUCSDIALOG\nucs_list=2\n\nEND\n'
grep -q 'Dialog ucs_list' out.txt || { cat out.txt >&2; fail "UCSDIALOG did not show its list"; }
grep -q '2 TILTED' out.txt || { cat out.txt >&2; fail "the list did not hold the named system"; }
run 0 plan.dfd 'UCS\n?\n\nCREATIONSETTINGS\ncolour=5\ncancel\nCREATIONSETTINGS\ncancel\nQUIT\n'
grep -q 'Current UCS:  TILTED' out.txt || { cat out.txt >&2; fail "the chosen system is not current after the reopen"; }
[ "$(grep -c 'colour  Colour  3' out.txt)" -eq 2 ] || { cat out.txt >&2; fail "colour 3 was not kept (or a cancel changed it)"; }
grep -q 'thickness  Thickness  2' out.txt || { cat out.txt >&2; fail "the thickness was not kept"; }
echo "creation_settings_end_to_end: all runs as expected"
