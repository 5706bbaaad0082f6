#!/bin/sh
# End-to-end runs of SAVE, MTEXT, WBLOCK and MEMORYREPORT through the drafter program without a terminal.
#
#   tests/app/drawing_save_end_to_end.sh PATH/TO/drafter
#
# 1. An unnamed drawing gets a circle, SAVE names it plan; a two-line MTEXT and a second SAVE follow:
#    plan.dfb is the first version (the circle, no text), plan.dfd holds both.
# 2. Reopened, WBLOCK writes the circle (everything but the last object) to part.dfd, MEMORYREPORT writes
#    its report, END saves: reopened, plan holds the text and no circle; part.dfd holds the circle.
# 3. SAVEAS to another name moves the drawing there; no temporary or lock file is left behind.
# Contents are read through the tagged interchange export. Runs in a private folder it removes.
name=drawing_save_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

# count KIND FILE: the objects of that kind in the drawing (through its interchange export).
count() {
    printf 'EXPORTTAGGED\nlook\n\nQUIT\n' > look.dfc
    "$drafter" "$2" look.dfc < /dev/null > look.txt 2>&1 || { cat look.txt >&2; fail "$2 could not be exported"; }
    grep -c -x "$1" look.dfi
}

run 0 "" 'CIRCLE\n5,5\n3\nSAVE\nplan\nMTEXT\n1,9\n8,7\nFirst line\nSecond line\n\nSAVE\nQUIT\n'
[ -f plan.dfd ] && [ -f plan.dfb ] || { ls >&2; cat out.txt >&2; fail "SAVE did not write plan.dfd and plan.dfb"; }
cp plan.dfb first.dfd  # the program opens drawings by their own extension
[ "$(count Circle first.dfd)" = 1 ] && [ "$(count FormattedText first.dfd)" = 0 ] ||
    fail "plan.dfb is not the first version (the circle alone)"
[ "$(count Circle plan.dfd)" = 1 ] && [ "$(count FormattedText plan.dfd)" = 1 ] ||
    fail "plan.dfd does not hold the circle and the text"
grep -q -x 'First line\\PSecond line' look.dfi || { cat look.dfi >&2; fail "the two lines are not two paragraphs"; }

run 0 plan.dfd 'WBLOCK\npart\n\n0,0\nALL\nR\nL\n\nMEMORYREPORT\nR\nmemory.txt\nS\nEND\n'
[ -f part.dfd ] || { cat out.txt >&2; fail "WBLOCK did not write part.dfd"; }
grep -q '(the default pool)' memory.txt && grep -q '^Bytes in use: ' memory.txt ||
    { cat out.txt >&2; fail "MEMORYREPORT did not write its report"; }
[ "$(count Circle plan.dfd)" = 0 ] && [ "$(count FormattedText plan.dfd)" = 1 ] ||
    fail "reopened, plan does not hold the text alone"
[ "$(count Circle part.dfd)" = 1 ] && [ "$(count FormattedText part.dfd)" = 0 ] ||
    fail "part.dfd does not hold the circle alone"

run 0 plan.dfd 'SAVEAS\ncopy\nQUIT\n'
[ "$(count FormattedText copy.dfd)" = 1 ] || fail "SAVEAS did not write copy.dfd"
leftover=$(ls -A | grep -E '^\.|\.df[0-9]$' || true)
[ -z "$leftover" ] || fail "files left behind: $leftover"
echo "drawing_save_end_to_end: all runs as expected"
