# Drives the drafter program at a pseudo-terminal, as a user typing at its prompts.
#
#   python3 typed_session.py PATH/TO/drafter STEPS-FILE [ARGUMENT...]
#
# Each line of the steps file is a text to wait for in the transcript, then, after a tab, the line to type
# (no tab: type nothing). Exits 0 when every text came and the program ended with 0; else prints the
# transcript and exits 1.
import os, pty, select, sys, time

drafter, steps_file = sys.argv[1], sys.argv[2]
steps = []
with open(steps_file, encoding="utf-8") as f:
    for row in f.read().split("\n"):
        if row == "":
            continue
        text, tab, line = row.partition("\t")
        steps.append((text, line if tab else None))

pid, fd = pty.fork()
if pid == 0:
    os.execv(drafter, [drafter] + sys.argv[3:])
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
