#!/bin/sh
# End-to-end run of the sample application through the drafter program, headless, with the task transport
# (the default) and with the events transport (the list-language side as dflink-peer):
#
#   tests/app/application_end_to_end.sh PATH/TO/drafter
#
# A script loads the sample (sample-app in the support folder, where the build puts it), prints
# (sample-add 2 3) as 5, lists it, unloads it and quits with status 0. Runs in a private folder it removes;
# prints what failed and exits 1 on the first failure.
name=application_end_to_end
. "$(dirname "$0")/end_to_end_lib.sh" "$@"

mkdir -p settings
script='(application-load "sample")\n(sample-add 2 3)\n(applications)\n(application-unload "sample")\n(applications)\nQUIT\n'
for transport in task events; do
    printf '[Drafter]\nTransport=%s\n' "$transport" > settings/settings.ini
    export DRAFTER_SETTINGS_DIR="$dir/settings/"
    run 0 plan.dfd "$script"
    grep -q '^"sample"$' out.txt || { cat out.txt >&2; fail "$transport: the sample did not load"; }
    sed -n '/(sample-add 2 3)/,$p' out.txt | sed -n 2p | grep -q '^5$' ||
        { cat out.txt >&2; fail "$transport: (sample-add 2 3) did not print 5"; }
    grep -q '^("/.*/sample-app")$' out.txt || { cat out.txt >&2; fail "$transport: the sample was not listed"; }
    sed -n '/(application-unload "sample")/,$p' out.txt | grep -q '^nil$' ||
        { cat out.txt >&2; fail "$transport: the sample was still listed after unloading"; }
done
echo "application_end_to_end: all runs as expected"
