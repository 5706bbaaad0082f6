#!/bin/sh
# End to end: the drafter program runs examples/transforms.dfc on a new drawing (lines, a circle, an arc, a
# text and a polyline mirrored, copied, rotated, scaled and moved) with exit status 0 and saves it;
# reopened, the saved drawing runs again.
#
#   tests/app/transforms_example_end_to_end.sh PATH/TO/drafter PATH/TO/examples/transforms.dfc
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=transforms_example_end_to_end
example=${2:?usage: $name.sh PATH/TO/drafter PATH/TO/transforms.dfc}
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
"$drafter" plan.dfd "$example" < /dev/null > out.txt 2>&1
status=$?
[ "$status" -eq 0 ] || { cat out.txt >&2; fail "drafter plan.dfd transforms.dfc exited $status, expected 0"; }
grep -q 'Unknown command' out.txt && { cat out.txt >&2; fail "a command of the example is not known"; }
grep -q 'Delete source objects? <N> N' out.txt || { cat out.txt >&2; fail "MIRROR did not ask for the sources"; }
[ -s plan.dfd ] || fail "the drawing was not saved"
run 0 plan.dfd 'MOVE\nALL\n\n0,0\n1,1\nEND\n'
grep -q '[0-9][0-9]* found' out.txt || { cat out.txt >&2; fail "the reopened drawing has nothing to select"; }
echo "transforms_example_end_to_end: all runs as expected"
