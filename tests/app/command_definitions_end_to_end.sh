#!/bin/sh
# End to end: the shipped command definition file gives the alias C for CIRCLE. A script makes a circle
# with C and ends; the drawing grew by the circle, and reopened, CIRCLE offers the circle's radius. A word
# that is neither a command nor an alias stays unknown (the script stops: status 2) until a definition file
# in the current folder defines it.
#
#   tests/app/command_definitions_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=command_definitions_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
run 0 plan.dfd 'END\n'
empty=$(wc -c < plan.dfd)
run 0 plan.dfd 'C\n5,5\n2.5\nEND\n'
grep -q 'Radius of circle' out.txt || { cat out.txt >&2; fail "the alias C did not run CIRCLE"; }
[ "$(wc -c < plan.dfd)" -gt "$empty" ] || fail "the drawing did not grow with its circle"
run 0 plan.dfd 'CIRCLE\n1,1\n\nQUIT\n'
grep -q 'Radius of circle or \[Diameter\] <2.5>: ' out.txt || { cat out.txt >&2; fail "the reopened drawing's circle radius is not 2.5"; }
run 2 other.dfd 'CX\nQUIT\n'
grep -q 'Unknown command "CX"' out.txt || { cat out.txt >&2; fail "CX was not an unknown command"; }
# A definition file in the current folder comes first on the search path.
printf 'CX,*CIRCLE\n' > drafter.dfx
run 0 other.dfd 'CX\n1,1\n3\nEND\n'
grep -q 'Radius of circle' out.txt || { cat out.txt >&2; fail "the folder's own definition file was not read"; }
echo "command_definitions_end_to_end: all runs as expected"
