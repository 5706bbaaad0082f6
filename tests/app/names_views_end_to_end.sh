#!/bin/sh
# End to end on the window host's viewports: a script saves three named views, zooms, restores one, deletes two
# by a pattern list, sets the surface densities with SETTING and by typing a variable's name, runs SURFTAB and
# saves with END. Reopened on the console host: the view table keeps the restored view and the one saved after
# it, and the mesh has the densities' size; a refused value makes drafter exit 2.
#
#   tests/app/names_views_end_to_end.sh PATH/TO/drafter
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=names_views_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
printf '%s\n' CIRCLE 5,5 3 ZOOM W 0,0 10,10 VIEW S first ZOOM W 2,2 4,4 VIEW S second VIEW S third \
    ZOOM E VIEW R first VIEW S check VIEW D 'S*,T*' \
    SETTING SurfaceDensity1 10 SurfaceDensity2 5 \
    LINE 0,0 10,0 '' LINE 20,0 20,5 '' SURFTAB 5,0 20,3 END QUIT > job.dfc
mkdir -p "$dir/run" && chmod 700 "$dir/run"
env -u DRAFTER_CONSOLE -u DISPLAY WAYLAND_DISPLAY=offscreen QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$dir/run" \
    timeout 120 "$drafter" plan.dfd job.dfc < /dev/null > out.txt 2>&1
status=$?
[ "$status" -eq 0 ] || { cat out.txt >&2; fail "the window host's run exited $status"; }
[ -s plan.dfd ] || fail "the window host's END saved no drawing"

# The view table: FIRST and CHECK (the restored view saved again) kept, SECOND and THIRD erased.
run 0 plan.dfd 'VIEW\n?\nSETTING\n?\nSurfaceDensity*\nEXPORTTAGGED\n\n6\nQUIT\n'
grep -Eq '^FIRST +model +centre 5(\.0*)?,5(\.0*)? height 10(\.0*)?$' out.txt || { cat out.txt >&2; fail "the view FIRST is not listed"; }
grep -Eq '^CHECK +model +centre 5(\.0*)?,5(\.0*)? height 10(\.0*)?$' out.txt ||
    { cat out.txt >&2; fail "the view saved after restoring FIRST is not FIRST's view"; }
grep -q '^SECOND\|^THIRD' out.txt && { cat out.txt >&2; fail "the deleted views are still listed"; }
grep -q '^SurfaceDensity1  *10$' out.txt || { cat out.txt >&2; fail "the first density was not kept"; }
grep -q '^SurfaceDensity2  *5$' out.txt || { cat out.txt >&2; fail "the second density was not kept"; }
# The mesh: M 2 (the path's two ends along the direction), N the first density + 1.
[ -s plan.dfi ] || fail "the reopened drawing was not exported"
columns=$(sed -n '/^DrPolygonMesh$/,/^PolygonMeshVertex$/p' plan.dfi | tr -d ' ' | sed -n '/^72$/{n;p;q}')
[ "$columns" = 11 ] || fail "the mesh has ${columns:-no} columns, not 11"

# A value outside the variable's limits stops the script: exit 2, nothing saved.
run 2 plan.dfd 'SurfaceDensity1\n5000\nEND\n'
grep -q 'between 2 and 1024' out.txt || { cat out.txt >&2; fail "the refused value was not reported"; }
echo "names_views_end_to_end: all runs as expected"
