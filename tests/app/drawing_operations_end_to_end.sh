#!/bin/sh
# End-to-end runs of drawing open, save and end through the drafter program without a terminal.
#
#   tests/app/drawing_operations_end_to_end.sh PATH/TO/drafter
#
# 1. drafter new.dfd job.dfc with LIMITS and END makes new.dfd (the last line says the program ends);
#    reopened, LIMITS offers the new corners.
# 2. A drawing named without its extension is new.dfd; a new drawing named "sketch" is saved as sketch.dfd.
# 3. A read-only drawing opens with a note; its END cannot save: exit 3, the file unchanged, the reason printed.
# 4. A damaged drawing ends the run with 3 before its script, whether the script answers the warning with yes
#    or no; nothing is written over it.
# 5. END, an empty line and END again beside a drawing1.dfd the run did not open leave that file as it was.
# Runs in a private folder it removes; prints what failed and exits 1 on the first failure.
name=drawing_operations_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

run 0 new.dfd 'LIMITS\n1,2\n30,40\nEND\n'
[ -f new.dfd ] || fail "END did not make new.dfd"
[ "$(tail -n 1 out.txt)" = "Drafter ends." ] || { cat out.txt >&2; fail "the program's last line is not its end line"; }
run 0 new.dfd 'LIMITS\n\n\nQUIT\n'
grep -q '1.0000,2.0000' out.txt && grep -q '30.0000,40.0000' out.txt ||
    { cat out.txt >&2; fail "the reopened new drawing does not have its limits"; }

run 0 new 'LIMITS\n\n\nQUIT\n'
grep -q '30.0000,40.0000' out.txt || { cat out.txt >&2; fail "new without its extension did not open new.dfd"; }
run 0 sketch 'END\n'
[ -f sketch.dfd ] || fail "a new drawing named sketch was not saved as sketch.dfd"

cp new.dfd before.dfd
chmod 444 new.dfd
run 3 new.dfd 'LIMITS\n5,6\n70,80\nEND\n'
cmp -s new.dfd before.dfd || fail "the read-only drawing was written over"
grep -q 'new.dfd can only be read' out.txt || { cat out.txt >&2; fail "the read-only open said nothing"; }
grep -q 'could not be saved to new.dfd' out.txt || { cat out.txt >&2; fail "the refused save said nothing"; }
chmod 644 new.dfd

printf 'not a drawing at all, only some text of the right length and more of it' > damaged.dfd
cp damaged.dfd damaged.copy
run 3 damaged.dfd 'N\n'
cmp -s damaged.dfd damaged.copy || fail "the damaged drawing answered no was written"
run 3 damaged.dfd 'Y\nLIMITS\n3,4\n50,60\nEND\n'
cmp -s damaged.dfd damaged.copy || fail "the damaged drawing answered yes in a script was written"

# 5. END, an empty line (END again) and END beside a drawing1.dfd this run did not open: that file keeps its
#    bytes; the unnamed drawings go to the next free names.
rm -f drawing*.dfd
cp new.dfd drawing1.dfd
cp drawing1.dfd drawing1.copy
run 0 "" 'LIMITS\n7,8\n90,100\nEND\n\nEND\n'
cmp -s drawing1.dfd drawing1.copy || fail "END wrote over drawing1.dfd, a drawing it did not open"
[ -f drawing2.dfd ] && [ -f drawing3.dfd ] && [ -f drawing4.dfd ] ||
    { ls >&2; fail "the unnamed drawings were not saved under the next free names"; }
run 0 drawing2.dfd 'LIMITS\n\n\nQUIT\n'
grep -q '90.0000,100.0000' out.txt || { cat out.txt >&2; fail "drawing2.dfd is not the drawing the first END saved"; }
echo "drawing_operations_end_to_end: all runs as expected"
