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
set -u
drafter=${1:?usage: drafter_end_to_end.sh PATH/TO/drafter}
case $drafter in /*) ;; *) drafter=$(pwd)/$drafter ;; esac
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
export DRAFTER_CONSOLE=1
# A fresh profile: nothing of the user's configuration is read or written.
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

fail() {
    echo "drafter_end_to_end: $*" >&2
    exit 1
}
run() {  # run EXPECTED DRAWING SCRIPT-TEXT
    printf '%b' "$3" > job.dfc
    "$drafter" "$2" job.dfc < /dev/null > out.txt 2>&1
    status=$?
    [ "$status" -eq "$1" ] || { cat out.txt >&2; fail "drafter $2 with script '$3' exited $status, expected $1"; }
}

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
