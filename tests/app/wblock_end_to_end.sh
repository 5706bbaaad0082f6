#!/bin/sh
# End-to-end runs of WBLOCK through the drafter program without a terminal: the new drawings it writes hold
# every entity they were given.
#
#   tests/app/wblock_end_to_end.sh PATH/TO/drafter
#
# A drawing of four circles and a line is saved as plan; WBLOCK * writes the whole drawing to whole.dfd and
# WBLOCK of a selection (everything but the line) writes part.dfd. Reopened, whole holds what plan holds
# and part the four circles. A larger drawing of forty circles goes through WBLOCK * the same way. Contents
# are read through the tagged interchange export. Runs in a private folder it removes.
name=wblock_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

# count KIND FILE: the objects of that kind in the drawing (through its interchange export).
count() {
    printf 'EXPORTTAGGED\nlook\n\nQUIT\n' > look.dfc
    "$drafter" "$2" look.dfc < /dev/null > look.txt 2>&1 || { cat look.txt >&2; fail "$2 could not be exported"; }
    grep -c -x "$1" look.dfi
}
# expect KIND FILE N: the drawing holds N objects of that kind.
expect() {
    got=$(count "$1" "$2")
    [ "$got" = "$3" ] || fail "$2 holds $got of $1, expected $3"
}

run 0 "" 'CIRCLE\n0,0\n1\nCIRCLE\n5,0\n1\nCIRCLE\n10,0\n1\nCIRCLE\n15,0\n1\nLINE\n0,5\n9,5\n\nSAVE\nplan\nWBLOCK\nwhole\n*\nWBLOCK\npart\n\n0,0\nALL\nR\nL\n\nQUIT\nY\n'
[ -f whole.dfd ] && [ -f part.dfd ] || { cat out.txt >&2; fail "WBLOCK did not write whole.dfd and part.dfd"; }
expect Circle plan.dfd 4
expect Line plan.dfd 1
expect Circle whole.dfd 4
expect Line whole.dfd 1
expect Circle part.dfd 4
expect Line part.dfd 0

script=''
i=0
while [ $i -lt 40 ]; do
    script="${script}CIRCLE\n$((i * 3)),0\n1\n"
    i=$((i + 1))
done
run 0 "" "${script}SAVE\nmany\nWBLOCK\nmanywhole\n*\nQUIT\n"
expect Circle many.dfd 40
expect Circle manywhole.dfd 40
echo "wblock_end_to_end: all runs as expected"
