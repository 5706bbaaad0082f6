#!/bin/sh
# End-to-end runs of the command line of the drafter program, as a new user meets it.
#
#   tests/app/command_line_end_to_end.sh PATH/TO/drafter
#
# 1. At a terminal (a pseudo-terminal): typed lines against the transcript: RENAME, LIMITS run
#    transparently inside it ("'LIMITS"), RENAME's question again, an abbreviation (LIMI), QUIT; exit 0.
# 2. Headless: _LIMITS and .LIMITS in a script, END: exit 0; reopened, LIMITS offers the new corners.
# 3. Headless: a command this version does not have fails the script with 2, with and without ".".
# Runs in a private folder it removes; prints what failed and exits 1 on the first failure.
name=command_line_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

# ---- 1. A console session at a terminal -----------------------------------------------------------------
# Each step waits for a text of the transcript, then types a line.
printf '%s\n' \
    "Command: ${tab}RENAME" \
    "Dimstyle: ${tab}'LIMITS" \
    "Lower left corner> <0.0000,0.0000>: ${tab}1,2" \
    "Upper right corner <12.0000,9.0000>: ${tab}30,40" \
    'Resuming RENAME command.' \
    "Dimstyle: ${tab}" \
    "Command: ${tab}LIMI" \
    "Lower left corner> <1.0000,2.0000>: ${tab}" \
    "Upper right corner <30.0000,40.0000>: ${tab}" \
    "Command: ${tab}QUIT" > steps.txt
python3 "$lib/typed_session.py" "$drafter" steps.txt || fail "the console session did not go as typed"

# ---- 2 and 3. Headless runs -----------------------------------------------------------------------------
run 0 plan.dfd '_LIMITS\n1,2\n30,40\n.LIMITS\n\n50,60\n_END\n'
[ -f plan.dfd ] || fail "END did not save plan.dfd"
run 0 plan.dfd 'LIMITS\n\n\nQUIT\n'
grep -q '1.0000,2.0000' out.txt || { cat out.txt >&2; fail "the reopened drawing's lower-left limit is not 1,2"; }
grep -q '50.0000,60.0000' out.txt || { cat out.txt >&2; fail "the reopened drawing's upper-right limit is not 50,60"; }

cp plan.dfd before.dfd
run 2 plan.dfd 'AXIS\nEND\n'
grep -q 'Unknown command "AXIS"' out.txt || { cat out.txt >&2; fail "AXIS was not answered as unknown"; }
run 2 plan.dfd '.AXIS\nEND\n'
grep -q 'The command AXIS is not available in this version.' out.txt || { cat out.txt >&2; fail ".AXIS did not say it is not available"; }
cmp -s plan.dfd before.dfd || fail "a failed script changed the drawing"
echo "command_line_end_to_end: all runs as expected"
