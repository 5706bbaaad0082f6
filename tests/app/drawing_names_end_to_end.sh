#!/bin/sh
# End-to-end runs of drawing names through the drafter program without a terminal.
#
#   tests/app/drawing_names_end_to_end.sh PATH/TO/drafter
#
# 1. "drafter new=proto job" begins new.dfd from proto.dfd (its limits come along) and exits 0; a prototype
#    that cannot be found, or a name whose file is a folder, refuses the name: exit 3, nothing made.
# 2. A script runs NEW with a prototype, OPEN of a drawing another session holds locked (answered yes),
#    SHAPELOAD and END: the changes of the new drawing are saved when OPEN asks, the drawing in use opens with
#    its own limits, the shape source is compiled, and END does not write over the drawing in use (exit 3);
#    reopened, the new drawing holds the prototype's limits and its own change.
# 3. OPEN of a drawing that does not exist is refused and the session goes on.
# 4. CONFIG's file-locking item: turned off, a session that holds a drawing open leaves no lock file beside
#    it; turned on again, it does.
# Runs in a private folder it removes; prints what failed and exits 1 on the first failure.
name=drawing_names_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

run 0 proto.dfd 'LIMITS\n1,2\n30,40\nEND\n'
run 0 new=proto 'LIMITS\n\n\nEND\n'
grep -q '30.0000,40.0000' out.txt || { cat out.txt >&2; fail "new=proto did not begin with the prototype's limits"; }
[ -f new.dfd ] || fail "new=proto did not make new.dfd"
run 0 new 'LIMITS\n\n\nQUIT\n'
grep -q '30.0000,40.0000' out.txt || { cat out.txt >&2; fail "new.dfd does not hold the prototype's limits"; }

run 3 other=missing 'END\n'
grep -q 'The prototype drawing missing cannot be found' out.txt || { cat out.txt >&2; fail "the missing prototype said nothing"; }
[ -f other.dfd ] && fail "a refused name made a drawing"
# A name whose drawing file would be a folder is refused too.
mkdir folder.dfd
run 3 folder 'END\n'
grep -q 'folder cannot be used as a drawing name' out.txt || { cat out.txt >&2; fail "the folder's name said nothing"; }

# A drawing held by another session: a run killed while it has locked.dfd open leaves its lock behind.
run 0 locked.dfd 'LIMITS\n5,6\n50,60\nEND\n'
mkfifo hold
"$drafter" locked.dfd < hold > held.txt 2>&1 &
holder=$!
exec 7> hold
tries=0
while [ ! -f locked.df1 ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
kill -9 $holder 2>/dev/null
exec 7>&-
wait $holder 2>/dev/null
[ -f locked.df1 ] || fail "the holding session left no lock file"

cp "$lib/../../data/fonts/plain.dfs" myshapes.dfs 2>/dev/null || fail "no shape source to load"
cp locked.dfd locked.copy
# END cannot save over the drawing the other session holds: the run ends with 3 and the file is unchanged.
run 3 start 'NEW\nthird=proto\nLIMITS\n3,4\n\nOPEN\nlocked\nY\nY\nLIMITS\n\n\nSHAPELOAD\nmyshapes\nEND\n'
cmp -s locked.dfd locked.copy || fail "the drawing another session holds was written over"
grep -q 'is in use by another session' out.txt || { cat out.txt >&2; fail "OPEN of a drawing in use did not ask"; }
[ -f myshapes.dff ] || { cat out.txt >&2; fail "SHAPELOAD did not compile the shape source"; }
grep -q '50.0000,60.0000' out.txt || { cat out.txt >&2; fail "OPEN did not open the drawing in use"; }
run 0 third 'LIMITS\n\n\nQUIT\n'
grep -q '3.0000,4.0000' out.txt && grep -q '30.0000,40.0000' out.txt ||
    { cat out.txt >&2; fail "third.dfd does not hold the prototype's limits and its own change"; }

run 0 start 'OPEN\nnowhere\nLIMITS\n7,8\n\nEND\n'
grep -q 'nowhere is not a valid file name' out.txt || { cat out.txt >&2; fail "OPEN of a missing drawing said nothing"; }
[ -f nowhere.dfd ] && fail "OPEN of a missing drawing made it"
run 0 start 'LIMITS\n\n\nQUIT\n'
grep -q '7.0000,8.0000' out.txt || { cat out.txt >&2; fail "the session did not go on after the refused OPEN"; }

# holds DRAWING: a session holds the drawing open until it prompts for a command → 0 when its lock file appeared
# meanwhile. The lock is taken while the drawing opens, before the first prompt, so waiting for the prompt (not a
# fixed time) keeps a slow start on a loaded machine from reading as "no lock".
holds() {
    rm -f hold2 held2.txt "$1.df1"
    mkfifo hold2
    "$drafter" "$1.dfd" < hold2 > held2.txt 2>&1 &
    session=$!
    exec 8> hold2
    tries=0
    while [ ! -f "$1.df1" ] && ! grep -qs 'Command:' held2.txt && [ $tries -lt 600 ]; do
        sleep 0.1; tries=$((tries + 1))
    done
    seen=1
    [ -f "$1.df1" ] && seen=0
    exec 8>&-
    wait $session 2>/dev/null
    return $seen
}
run 0 free.dfd 'LIMITS\n\n\nEND\n'
holds free || fail "a session with locking on left no lock file"
run 0 free 'CONFIG\n6\nN\n0\nY\nQUIT\n'
holds free && fail "a session with locking turned off in CONFIG locked its drawing"
run 0 free 'CONFIG\n6\nY\n0\nY\nQUIT\n'
holds free || fail "a session with locking turned on again left no lock file"
echo "drawing_names_end_to_end: all runs as expected"
