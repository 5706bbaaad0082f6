#!/bin/sh
# End-to-end runs of the drafter program without a terminal: drafter DRAWING SCRIPT < /dev/null.
#
#   tests/app/drafter_end_to_end.sh PATH/TO/drafter
#
# 1. A script of END on an absent drawing makes it (our writer saves it): exit 0.
# 2. LIMITS and END on that drawing: exit 0; reopened, LIMITS offers the new corners as its defaults.
# 3. An unknown word: exit 2, the drawing unchanged.
# 4. A damaged drawing: exit 3, the script never runs, the file unchanged.
# Runs in a private folder it removes; prints what failed and exits 1 on the first failure.
name=drafter_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
run 0 plan.dfd 'END\n'
[ -f plan.dfd ] || fail "END did not save plan.dfd"

run 0 plan.dfd 'LIMITS\n1,2\n30,40\nEND\n'
run 0 plan.dfd 'LIMITS\n\n\nQUIT\n'
grep -q '1.0000,2.0000' out.txt || { cat out.txt >&2; fail "the reopened drawing's lower-left limit is not 1,2"; }
grep -q '30.0000,40.0000' out.txt || { cat out.txt >&2; fail "the reopened drawing's upper-right limit is not 30,40"; }

cp plan.dfd before.dfd
run 2 plan.dfd 'FROB\nEND\n'
cmp -s plan.dfd before.dfd || fail "an unknown word changed the drawing"

printf 'not a drawing at all, only some text of the right length and more of it' > damaged.dfd
cp damaged.dfd damaged.copy
run 3 damaged.dfd 'END\n'
cmp -s damaged.dfd damaged.copy || fail "the damaged drawing was written"
echo "drafter_end_to_end: all runs as expected"
