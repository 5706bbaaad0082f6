#!/usr/bin/env bash
# Measures what the test build costs, so a change can see what it adds:
#   tools/build-time.sh [--warm]
# rebuilds the sanitized test tree from nothing in build/timing (without the compiler cache unless --warm),
# runs every test, and prints the compiler's CPU time, the test run's wall time, the slowest compile steps
# and the slowest tests, against the budget. Pin it to two cores to see what CI's machine would take:
#   taskset -c 0,1 tools/build-time.sh
# The budget on two cores, cold: compile and link at most 15 minutes of wall time, the tests at most 5.
set -euo pipefail
cd "$(dirname "$0")/.."

warm=0
[ "${1:-}" = "--warm" ] && warm=1
dir=build/timing
rm -rf "$dir"
DRAFTER_BUILD_DIR="$dir" DRAFTER_CONFIGURE_ONLY=1 ./test.sh >/dev/null
. tools/ccache-env.sh
[ "$warm" = 1 ] || export CCACHE_DISABLE=1

TIMEFORMAT="%U %S %R"
build_times=$( { time cmake --build "$dir" >"$dir/build.log" 2>&1; } 2>&1 )
read -r bu bs br <<<"$build_times"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export DRAFTER_CONSOLE=1
status=0
test_times=$( { time (cd "$dir" && ctest -j "$(nproc)" >"ctest.log" 2>&1); } 2>&1 ) || status=$?
read -r tu ts tr <<<"$test_times"

python3 - "$dir" "$bu" "$bs" "$br" "$tu" "$ts" "$tr" <<'PY'
import glob, sys, xml.etree.ElementTree as ET
d, bu, bs, br, tu, ts, tr = sys.argv[1], *map(float, sys.argv[2:])
print(f"build: {(bu + bs) / 60:.1f} CPU-minutes ({bu:.0f} s user, {bs:.0f} s system), {br:.0f} s wall")
steps = []
with open(f"{d}/.ninja_log") as log:
    for line in log:
        if line.startswith("#"):
            continue
        start, end, _, out, _ = line.split("\t")
        steps.append((int(end) - int(start), out))
objs = [s for s in steps if s[1].endswith(".o")]
for kind, match in (("test", "tests/"), ("product", "")):
    sel = [t for t, o in objs if o.startswith(match)] if match else \
          [t for t, o in objs if not o.startswith("tests/")]
    if sel:
        print(f"  {kind} objects: {len(sel)}, {sum(sel) / len(sel) / 1000:.1f} s wall each on average, "
              f"{sum(sel) / 1000:.0f} s in all")
# A linked program is an output whose file name has no extension.
links = [t for t, o in steps if "/" in o and "." not in o.rsplit("/", 1)[1]]
if links:
    print(f"  programs linked: {len(links)}, {sum(links) / len(links) / 1000:.1f} s wall each on average")
print("  slowest steps:")
for t, o in sorted(steps, reverse=True)[:10]:
    print(f"    {t / 1000:6.1f} s  {o}")
cases = []
for f in glob.glob(f"{d}/test-results/*.xml"):
    for tc in ET.parse(f).getroot().iter("testcase"):
        cases.append((float(tc.get("time", 0)), tc.get("classname") + "." + tc.get("name")))
print(f"tests: {len(cases)} run in {tr:.1f} s wall ({(tu + ts) / 60:.1f} CPU-minutes)")
verdict = "within" if br <= 900 and tr <= 300 else "OVER"
print(f"budget (two cores, cold): compile and link <= 900 s wall, tests <= 300 s wall: {verdict} "
      f"({br:.0f} s, {tr:.0f} s)")
print("  slowest tests:")
for t, n in sorted(cases, reverse=True)[:10]:
    print(f"    {t:6.2f} s  {n}")
PY
[ "$status" = 0 ] || { echo "some tests failed: see $dir/ctest.log"; exit 1; }
