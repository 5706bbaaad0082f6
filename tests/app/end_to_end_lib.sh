# Shared part of the end-to-end runs of the drafter program; sourced, not run:
#
#   name=NAME; . "$(dirname "$0")/end_to_end_lib.sh" "$@"
#
# Takes the program's path from the first argument (made absolute), runs in a private folder it removes on
# exit, in console mode with a fresh profile (nothing of the user's configuration is read or written), and
# gives fail (print what failed, exit 1), run (a headless run of a script text with its expected status),
# lib (the folder of these scripts, with typed_session.py for runs at a terminal) and tab (a tab character).
set -u
drafter=${1:?usage: $name.sh PATH/TO/drafter}
case $drafter in /*) ;; *) drafter=$(pwd)/$drafter ;; esac
lib=$(cd "$(dirname "$0")" && pwd)
tab=$(printf '\t')
dir=$(mktemp -d) || exit 1
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
export DRAFTER_CONSOLE=1
export HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

fail() {
    echo "$name: $*" >&2
    exit 1
}
run() {  # run EXPECTED DRAWING SCRIPT-TEXT
    printf '%b' "$3" > job.dfc
    "$drafter" "$2" job.dfc < /dev/null > out.txt 2>&1
    status=$?
    [ "$status" -eq "$1" ] || { cat out.txt >&2; fail "drafter $2 with script '$3' exited $status, expected $1"; }
}
