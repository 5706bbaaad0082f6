#!/usr/bin/env bash
# The drafter program run as a user runs it, in a fresh profile directory:
#   1. the first run prints the banner and says that there is no configuration yet, writes the configuration
#      file into the profile and ends with 0;
#   2. the second run warns of nothing and ends with 0;
#   3. a support directory without the message file ends the program with 1 and a report, which the report
#      file of the profile directory keeps.
# Usage: end_to_end.sh DRAFTER DATA_DIR
set -u
drafter=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DRAFTER_CONSOLE=1
unset DRAFTER_PROFILE DRAFTER_SUPPORT DRAFTER_SETTINGS_DIR
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

profile="$work/profile"
mkdir "$profile"

out=$("$drafter" --profile="$profile" </dev/null 2>&1)
status=$?
echo "--- first run (exit $status)"
echo "$out"
[ "$status" -eq 0 ] || fail "the first run ended with $status"
grep -q "^Drafter$" <<<"$out" || fail "the first run printed no banner"
grep -q "has no configuration yet" <<<"$out" || fail "the first run did not say that the configuration is missing"
[ -s "$profile/drafter.dfk" ] || fail "the first run wrote no configuration file"

out=$("$drafter" --profile="$profile" </dev/null 2>&1)
status=$?
echo "--- second run (exit $status)"
echo "$out"
[ "$status" -eq 0 ] || fail "the second run ended with $status"
grep -q "^Drafter$" <<<"$out" || fail "the second run printed no banner"
if grep -Eq "has no configuration|another version|could not start an output device" <<<"$out"; then
    fail "the second run warned"
fi

# The same profile through the environment: still nothing to warn about.
out=$(DRAFTER_PROFILE="$profile" "$drafter" </dev/null 2>&1)
status=$?
[ "$status" -eq 0 ] || fail "the run with DRAFTER_PROFILE ended with $status"
if grep -q "has no configuration" <<<"$out"; then fail "DRAFTER_PROFILE did not name the profile"; fi

# A support directory with the settings file but no message file.
support="$work/support"
mkdir "$support" "$work/profile2"
cp "$data/settings.ini" "$support/"
out=$(DRAFTER_SUPPORT="$support" "$drafter" --profile="$work/profile2" </dev/null 2>&1)
status=$?
echo "--- without the message file (exit $status)"
echo "$out"
[ "$status" -eq 1 ] || fail "the run without the message file ended with $status, not 1"
grep -q "message file" <<<"$out" || fail "the run without the message file gave no report naming it"
# The fatal end leaves its report, appended to the report file of the profile directory.
report="$work/profile2/drafter-fatal.txt"
[ -s "$report" ] || fail "the run without the message file left no report file"
grep -q "message file" "$report" 2>/dev/null || fail "the report file does not name the message file"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all checks passed"
