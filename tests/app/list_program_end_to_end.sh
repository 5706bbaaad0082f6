#!/bin/sh
# End-to-end runs of list-language programs through the drafter program, headless, with the task transport
# (the default) and with the events transport (the list-language side as dflink-peer):
#
#   tests/app/list_program_end_to_end.sh PATH/TO/drafter SOURCE-DIR
#
# A script loads examples/programs/squares.dfp, runs SQUARES (the program's C:SQUARES), evaluates a bad form
# (its message is printed and the script goes on), evaluates (+ 1 2) and quits: exit 0 each time. MENU loads
# a menu whose companion program (in a folder whose name holds double quotes) defines C:HELLO, which
# then runs; a companion with a bad form prints its message and the session goes on. A script line that
# names no command is still refused with exit 2. Runs in a private folder it removes; prints what
# failed and exits 1 on the first failure.
name=list_program_end_to_end
source_dir=${2:?usage: $name.sh PATH/TO/drafter SOURCE-DIR}
case $source_dir in /*) ;; *) source_dir=$(pwd)/$source_dir ;; esac
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

mkdir -p examples/programs settings
cp "$source_dir/examples/programs/squares.dfp" examples/programs/ || fail "no squares.dfp in $source_dir"

# Two menus with companion programs: one defines C:HELLO, one fails on its first form.
menus='odd"menu"folder'
mkdir -p "$menus"
for group in tools broken; do
    printf 'group = %s\n:: pulldown A\nnamed as POP1\n[A]\n^X^ [x] X\n' "$group" > "$menus/$group.dfm"
done
printf '(defun C:HELLO ()\n  (princ "Hello from the menu program")\n  (terpri))\n' > "$menus/tools.dfj"
printf '(car 5)\n(defun C:NEVER () 1)\n' > "$menus/broken.dfj"

script='(load "examples/programs/squares.dfp")\nSQUARES\n(car 5)\n(+ 1 2)\nQUIT\n'
for transport in task events; do
    printf '[Drafter]\nTransport=%s\n' "$transport" > settings/settings.ini
    export DRAFTER_SETTINGS_DIR="$dir/settings/"
    run 0 plan.dfd "$script"
    grep -q 'not available' out.txt && { cat out.txt >&2; fail "$transport: the interpreter did not start"; }
    grep -q '^Square 3: ((30.0 0.0) (40.0 0.0) (40.0 10.0) (30.0 10.0))$' out.txt ||
        { cat out.txt >&2; fail "$transport: SQUARES did not print its third square"; }
    grep -q '^Perimeter and area of each: (40.0 100.0)$' out.txt ||
        { cat out.txt >&2; fail "$transport: SQUARES did not print the sizes"; }
    grep -q '^error: Bad argument type.$' out.txt || { cat out.txt >&2; fail "$transport: the bad form printed no message"; }
    # The session went on after the error: (+ 1 2) printed its value.
    sed -n '/^error: Bad argument type.$/,$p' out.txt | grep -q '^3$' ||
        { cat out.txt >&2; fail "$transport: nothing was evaluated after the error"; }

    # The menu's companion program is loaded with the menu; its command runs.
    run 0 plan.dfd "MENU\n$menus/tools\nHELLO\nQUIT\n"
    grep -q 'Hello from the menu program$' out.txt ||
        { cat out.txt >&2; fail "$transport: the menu's program did not define HELLO"; }
    # A companion that fails to load: its message, and the session goes on.
    run 0 plan.dfd "MENU\n$menus/broken\n(+ 2 3)\nQUIT\n"
    grep -q '^error: ' out.txt || { cat out.txt >&2; fail "$transport: the broken companion printed no message"; }
    sed -n '/^error: /,$p' out.txt | grep -q '^5$' ||
        { cat out.txt >&2; fail "$transport: nothing was evaluated after the broken companion"; }
done

# A word that is neither a command nor a program's command still fails the script.
run 2 plan.dfd '(load "examples/programs/squares.dfp")\nCIRCLES\nQUIT\n'
grep -q 'Unknown command "CIRCLES"' out.txt || { cat out.txt >&2; fail "CIRCLES was not answered as unknown"; }
echo "list_program_end_to_end: all runs as expected"
