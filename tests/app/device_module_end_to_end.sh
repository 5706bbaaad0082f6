#!/bin/sh
# End to end: a driver module in a support folder (the settings file's SupportPath) is listed by CONFIG
# beside the built-in plotters; one in the working folder is not. The script picks its plotter, draws a line
# and saves. Reopened, the
# drawing holds its line, the configured device starts from the module without a complaint, and the stored
# device table (block 34 of the configuration file) holds the device with its host kind (3) and model text
# (TP-100) in the record's tail. A module that has gone is reported at the next start.
#
#   tests/app/device_module_end_to_end.sh PATH/TO/drafter PATH/TO/testplotter.so
#
# Runs in a private folder it removes; prints what failed and exits 1.
name=device_module_end_to_end
module=${2:?usage: $name.sh PATH/TO/drafter PATH/TO/testplotter.so}
case $module in /*) ;; *) module=$(pwd)/$module ;; esac
. "$(dirname "$0")/end_to_end_lib.sh" "$@"
# A module in the working folder is never loaded (it could be anything the user downloaded there); the
# support folder named by the settings file is searched.
mkdir -p drivers settings
printf '[Startup]\nSupportPath=%s\n' "$dir/drivers" > settings/settings.ini
export DRAFTER_SETTINGS_DIR="$dir/settings/"
cp "$module" ./testplotter.so || fail "cannot copy the test module"
run 0 "" 'CONFIG\n1\n\nN\nQUIT\n'
grep -q 'Test plotter' out.txt && { cat out.txt >&2; fail "CONFIG listed a module of the working folder"; }
mv testplotter.so drivers/testplotter.so || fail "cannot place the test module"
# The list: None, Image file, then the module's Test plotter and Test printer. Add a plotter: entry 3, the
# settings' questions taken as they are, port "out.txt", the changes kept.
run 0 plan.dfd 'CONFIG\n1\n3\n\n\n\n\n\n\nout.txt\nY\nLINE\n0,0\n10,10\n\nEND\n'
grep -q 'Test plotter' out.txt || { cat out.txt >&2; fail "CONFIG did not list the module's plotter"; }
[ -f plan.dfd ] || { cat out.txt >&2; fail "END did not save plan.dfd"; }
config="$XDG_CONFIG_HOME/drafter/drafter.dfk"
[ -s "$config" ] || fail "the configuration was not saved"
# 0x0003 then "TP-100": the host kind at 272 and the model text at 274 of the device's record (the file
# keeps the blocks as hexadecimal bytes).
grep -q -i '030054502d313030' "$config" ||
    fail "the device table does not hold the host kind and the model text"
printf 'EXPORTTAGGED\nlook\n\nQUIT\n' > look.dfc
"$drafter" plan.dfd look.dfc < /dev/null > out.txt 2>&1 || { cat out.txt >&2; fail "the reopened drawing could not be exported"; }
grep -q 'could not start an output device' out.txt && { cat out.txt >&2; fail "the module's device did not start"; }
[ "$(grep -c -x Line look.dfi)" = 1 ] || { cat out.txt >&2; fail "the reopened drawing does not hold its line"; }
rm drivers/testplotter.so
run 0 plan.dfd 'QUIT\n'
grep -q 'could not start an output device' out.txt || { cat out.txt >&2; fail "a missing module was not reported"; }
grep -q 'driver testplotter.so' out.txt || { cat out.txt >&2; fail "the missing module's name was not given"; }
echo "$name: all runs as expected"
