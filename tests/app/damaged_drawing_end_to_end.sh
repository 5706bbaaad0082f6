#!/bin/sh
# A damaged drawing named on the command line never turns into another drawing.
#
#   tests/app/damaged_drawing_end_to_end.sh PATH/TO/drafter
#
# 1. Headless (drafter damaged.dfd job.dfc < /dev/null): whatever the script holds (an answer to the warning,
#    yes or no, commands, nothing), the run ends with 3 before the script, says the drawing is damaged, and
#    leaves the file's bytes and the folder as they were (no drawing1.dfd).
# 2. At a terminal (a pseudo-terminal): the question names the drawing and its damage; answering no ends that
#    session, the next is a new drawing, and QUIT ends the program with 0; the damaged file is unchanged.
# 3. With -r: an older-format drawing whose section table is damaged opens from its sentinels.
# Runs in a private folder it removes; prints what failed and exits 1 on the first failure.
name=damaged_drawing_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

printf 'not a drawing at all, only some text of the right length and more of it' > damaged.dfd
cp damaged.dfd damaged.copy

# ---- 1. Headless ------------------------------------------------------------------------------------------
for script in 'N\nLIMITS\n3,4\n50,60\nEND\n' 'Y\nLIMITS\n3,4\n50,60\nEND\n' 'n\n' 'END\n' ''; do
    run 3 damaged.dfd "$script"
    grep -q 'The drawing damaged.dfd is damaged and was not opened.' out.txt ||
        { cat out.txt >&2; fail "script '$script': the run did not say the drawing is damaged"; }
    grep -q '50.0000,60.0000\|Lower left corner' out.txt &&
        { cat out.txt >&2; fail "script '$script': the script ran"; }
    cmp -s damaged.dfd damaged.copy || fail "script '$script': the damaged drawing was written"
    [ "$(ls | sort | tr '\n' ' ')" = "damaged.copy damaged.dfd home job.dfc out.txt " ] ||
        { ls >&2; fail "script '$script': the run left a file"; }
done

# ---- 2. At a terminal -------------------------------------------------------------------------------------
printf '%s\n' \
    'The drawing damaged.dfd is damaged; going on opens what can be recovered of it.' \
    'This cannot be undone.' \
    "Do you want to go on${tab}N" \
    "Command: ${tab}QUIT" > steps.txt
python3 "$lib/typed_session.py" "$drafter" steps.txt damaged.dfd || fail "the terminal session did not go as typed"
cmp -s damaged.dfd damaged.copy || fail "the damaged drawing answered no at a terminal was written"
# ---- 3. The -r switch: an older-format drawing whose section table is damaged -----------------------------
# Our writer's format-16 drawing (the fuzz seed) with its section table overwritten: refused without -r; with
# it, the sections are found again from their sentinels and the script runs on the drawing's ten objects;
# QUIT leaves the file as it was.
seed="$(cd "$(dirname "$0")/../.." && pwd)/fuzz/corpus/older_format/seed-drawing-format-16"
python3 - "$seed" older.dfo <<'PY' || fail "the damaged older drawing could not be made"
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
table = 34 + 3725 + 18  # the section table: after the head, the settings, the check word and the sentinel
data[table:table + 156] = b'Z' * 156
open(sys.argv[2], 'wb').write(data)
PY
cp older.dfo older.copy
run 3 older.dfo 'STATUS\nQUIT\n'
grep -q 'is damaged and was not opened' out.txt || { cat out.txt >&2; fail "older.dfo without -r was not refused"; }
printf 'STATUS\nQUIT\n' > job.dfc
"$drafter" -r older.dfo job.dfc < /dev/null > out.txt 2>&1
status=$?
[ "$status" -eq 0 ] || { cat out.txt >&2; fail "drafter -r older.dfo exited $status"; }
grep -q 'The section list is rebuilt from the section positions.' out.txt ||
    { cat out.txt >&2; fail "drafter -r did not rebuild the section list"; }
grep -q '^10 objects in' out.txt || { cat out.txt >&2; fail "the recovered drawing lacks its objects"; }
cmp -s older.dfo older.copy || fail "the recovered older drawing was written"
echo "damaged_drawing_end_to_end: all runs as expected"
