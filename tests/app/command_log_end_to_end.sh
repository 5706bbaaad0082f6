#!/bin/sh
# End-to-end runs of the command log: drafter DRAWING SCRIPT with the profile's CommandLog = 1.
#
#   tests/app/command_log_end_to_end.sh PATH/TO/drafter
#
# 1. A script draws and saves plan.dfd with the log on: the log (drafter.log in the profile directory) holds
#    one header line, and its lines equal the console's output from the moment the log opened to the end.
# 2. The drawing reopened with the log still on: the same file gets a second header and the second
#    session's lines, which show the limits the first session saved.
# 3. A log file that cannot be opened: the session runs all the same, says so, and saves.
name=command_log_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
profile="$XDG_CONFIG_HOME/drafter"
mkdir -p "$profile"
printf '[Preferences]\nCommandLog=1\n' > "$profile/drafter.ini"
log="$profile/drafter.log"

# The log's lines (headers out) equal the last lines of the console output; trailing empty lines aside.
same_as_console() {
    tr -d '\r' < out.txt | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' > console.txt
    sed -n "$1,\$p" "$log" | grep -v '^---- Command log opened ' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' > body.txt
    lines=$(wc -l < body.txt)
    [ "$lines" -gt 5 ] || { cat "$log" >&2; fail "the log holds only $lines lines"; }
    tail -n "$lines" console.txt > tail.txt
    cmp -s body.txt tail.txt || { diff body.txt tail.txt >&2; fail "the log's lines differ from the console's"; }
}

run 0 plan.dfd 'LIMITS\n1,2\n30,40\nLINE\n0,0\n10,10\n\nEND\n'
[ -f "$log" ] || fail "no log in the profile directory"
[ "$(grep -c '^---- Command log opened ' "$log")" -eq 1 ] || { cat "$log" >&2; fail "not one header line"; }
grep -q '^Command: LINE$' "$log" || { cat "$log" >&2; fail "the LINE command is not in the log"; }
same_as_console 1

first=$(wc -l < "$log")
run 0 plan.dfd 'LIMITS\n\n\nQUIT\n'
[ "$(grep -c '^---- Command log opened ' "$log")" -eq 2 ] || fail "the reopened session did not append its header"
same_as_console $((first + 1))
sed -n "$((first + 1)),\$p" "$log" | grep -q '30.0000,40.0000' || fail "the reopened drawing's limits are not in the log"

printf '[Preferences]\nCommandLog=1\nLogFile=%s/no/such/folder/x.log\n' "$dir" > "$profile/drafter.ini"
run 0 plan.dfd 'LIMITS\n\n\nEND\n'
grep -q 'The command log file cannot be opened.' out.txt || { cat out.txt >&2; fail "the failed open was not reported"; }
echo "command_log_end_to_end: all runs as expected"
