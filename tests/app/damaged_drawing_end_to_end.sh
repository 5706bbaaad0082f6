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
cat > typed.py <<'PY'
import os, pty, select, sys, time
drafter = sys.argv[1]
steps = [
    ("The drawing damaged.dfd is damaged; going on opens what can be recovered of it.", None),
    ("This cannot be undone.", None),
    ("Do you want to go on", "N"),
    ("Command: ", "QUIT"),
]
pid, fd = pty.fork()
if pid == 0:
    os.execv(drafter, [drafter, "damaged.dfd"])
transcript = b""
at = 0
def wait_for(text, seconds=60):
    global transcript, at
    end = time.time() + seconds
    while True:
        found = transcript.find(text.encode(), at)
        if found >= 0:
            at = found + len(text)
            return True
        if time.time() > end:
            return False
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                data = os.read(fd, 4096)
            except OSError:
                data = b""
            if not data:
                return transcript.find(text.encode(), at) >= 0
            transcript += data
for text, line in steps:
    if not wait_for(text):
        sys.stderr.write("never saw %r; transcript:\n%s\n" % (text, transcript.decode(errors="replace")))
        os.kill(pid, 9)
        sys.exit(1)
    if line is not None:
        os.write(fd, line.encode() + b"\r")
while True:
    try:
        data = os.read(fd, 4096)
    except OSError:
        break
    if not data:
        break
    transcript += data
_, status = os.waitpid(pid, 0)
code = os.waitstatus_to_exitcode(status)
if code != 0:
    sys.stderr.write("exit %d; transcript:\n%s\n" % (code, transcript.decode(errors="replace")))
    sys.exit(1)
PY
python3 typed.py "$drafter" || fail "the terminal session did not go as typed"
cmp -s damaged.dfd damaged.copy || fail "the damaged drawing answered no at a terminal was written"
echo "damaged_drawing_end_to_end: all runs as expected"
