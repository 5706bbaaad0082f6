#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and UBSan) in build/fuzz and runs them.
#
#   tools/fuzz.sh NAME [SECONDS] [libFuzzer options...]
#   tools/fuzz.sh --all [SECONDS] [NAME...]
#
# NAME is a target of fuzz/ (fuzz/NAME_fuzz.cpp); SECONDS defaults to 60. A run starts from the checked-in
# seeds (fuzz/corpus/NAME) and keeps what it finds in build/fuzz/corpus/NAME; a crashing input is written
# to build/fuzz/crashes/NAME/. Once the reader is fixed, copy that input into fuzz/corpus/NAME so that
# ./test.sh replays it from then on. Without a NAME the targets are listed.
#
# --all runs every target (or the NAMEs given) in turn for SECONDS each, one core at a time, keeps each
# run's output in build/fuzz/logs/NAME.log and ends with a table: target, executions, coverage (the
# edges libFuzzer counted) and result ("clean", or the finding and the file that reproduces it). It
# answers 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

# Every name of the DRAFTER_FUZZ_TARGETS list of fuzz/CMakeLists.txt.
names=$(sed -n '/^set(DRAFTER_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt | sed 's/set(DRAFTER_FUZZ_TARGETS//; s/)//' |
    tr -s ' \n' '\n\n' | sed '/^$/d')
if [ $# -lt 1 ]; then
    echo "usage: tools/fuzz.sh NAME [SECONDS] [libFuzzer options...]"
    echo "       tools/fuzz.sh --all [SECONDS] [NAME...]"
    echo "targets:" $names
    exit 2
fi
known() { echo "$names" | grep -qx "$1"; }

all=0
if [ "$1" = --all ]; then
    all=1
    seconds=${2:-60}
    shift $(( $# >= 2 ? 2 : 1 ))
    if [ $# -gt 0 ]; then chosen="$*"; else chosen=$names; fi
    for name in $chosen; do
        known "$name" || { echo "fuzz.sh: no target $name (targets: $(echo $names))" >&2; exit 2; }
    done
else
    name=$1
    seconds=${2:-60}
    shift $(( $# >= 2 ? 2 : 1 ))
    known "$name" || { echo "fuzz.sh: no target $name (targets: $(echo $names))" >&2; exit 2; }
fi
case "$seconds" in '' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number, not $seconds" >&2; exit 2 ;; esac

./tools/install-deps.sh
. tools/ccache-env.sh

build="${DRAFTER_FUZZ_BUILD_DIR:-build/fuzz}"
san="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_FLAGS="-O1 -g $san" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DDRAFTER_FUZZ=ON -DDRAFTER_BUILD_TESTS=OFF -DDRAFTER_BUILD_BENCH=OFF -DDRAFTER_WERROR=ON >/dev/null

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export DRAFTER_CONSOLE=1

# The options of one run of target $1 for $2 seconds.
run_options() {
    local crashes="$build/crashes/$1"
    mkdir -p "$build/corpus/$1" "$crashes"
    # One input may take at most 30 s (libFuzzer's -timeout); a later -timeout among the options overrides it.
    options=(-max_total_time="$2" -timeout=30 -artifact_prefix="$crashes/" -close_fd_mask=1 -print_final_stats=1)
    if [ -f "fuzz/dict/$1.dict" ]; then options+=(-dict="fuzz/dict/$1.dict"); fi
}

if [ "$all" = 0 ]; then
    cmake --build "$build" --target "fuzz_$name" drafter_messages
    run_options "$name" "$seconds"
    exec "$build/fuzz/fuzz_$name" "${options[@]}" "$@" "$build/corpus/$name" "fuzz/corpus/$name"
fi

targets=()
for name in $chosen; do targets+=("fuzz_$name"); done
cmake --build "$build" --target "${targets[@]}" drafter_messages
logs="$build/logs"
mkdir -p "$logs"
rows=()
found=0
for name in $chosen; do
    run_options "$name" "$seconds"
    log="$logs/$name.log"
    echo "fuzz.sh: $name for ${seconds}s" >&2
    status=0
    "$build/fuzz/fuzz_$name" "${options[@]}" "$build/corpus/$name" "fuzz/corpus/$name" >"$log" 2>&1 || status=$?
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | sed 's/cov: //')
    if [ "$status" = 0 ]; then
        result=clean
    else
        found=1
        what=$(grep -m1 -oE 'ERROR: [A-Za-z]+: [a-z-]+|runtime error: [^ ]+ [^ ]+|deadly signal|timeout|out-of-memory|Fatal: .*' "$log" || true)
        artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)
        result="FOUND (exit $status) ${what:-see $log}${artifact:+: $artifact}"
    fi
    rows+=("$(printf '%-24s %12s %9s  %s' "$name" "${executions:-?}" "${coverage:-?}" "$result")")
done
printf '%-24s %12s %9s  %s\n' target executions coverage result
for row in "${rows[@]}"; do echo "$row"; done
exit "$found"
