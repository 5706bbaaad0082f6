#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and UBSan) in build/fuzz and runs one.
#
#   tools/fuzz.sh NAME [SECONDS] [libFuzzer options...]
#
# NAME is a target of fuzz/ (fuzz/NAME_fuzz.cpp); SECONDS defaults to 60. The run starts from the checked-in
# seeds (fuzz/corpus/NAME) and keeps what it finds in build/fuzz/corpus/NAME; a crashing input is written
# to build/fuzz/crashes/NAME/. Once the reader is fixed, copy that input into fuzz/corpus/NAME so that
# ./test.sh replays it from then on. Without a NAME the targets are listed.
set -euo pipefail
cd "$(dirname "$0")/.."

names=$(sed -n '/^set(DRAFTER_FUZZ_TARGETS/,/)/p' fuzz/CMakeLists.txt | tr -d '()' | sed 's/set//; s/DRAFTER_FUZZ_TARGETS//')
if [ $# -lt 1 ]; then
    echo "usage: tools/fuzz.sh NAME [SECONDS] [libFuzzer options...]"
    echo "targets:" $names
    exit 2
fi
name=$1
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
if ! echo " $names " | tr '\n' ' ' | grep -q " $name "; then
    echo "fuzz.sh: no target $name (targets: $(echo $names))" >&2
    exit 2
fi

./tools/install-deps.sh
. tools/ccache-env.sh

build="${DRAFTER_FUZZ_BUILD_DIR:-build/fuzz}"
san="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_FLAGS="-O1 -g $san" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DDRAFTER_FUZZ=ON -DDRAFTER_BUILD_TESTS=OFF -DDRAFTER_BUILD_BENCH=OFF -DDRAFTER_WERROR=ON >/dev/null
cmake --build "$build" --target "fuzz_$name" drafter_messages

work="$build/corpus/$name"
crashes="$build/crashes/$name"
mkdir -p "$work" "$crashes"
# One input may take at most 30 s (libFuzzer's -timeout); a later -timeout among the options overrides it.
options=(-max_total_time="$seconds" -timeout=30 -artifact_prefix="$crashes/" -close_fd_mask=1 -print_final_stats=1)
[ -f "fuzz/dict/$name.dict" ] && options+=(-dict="fuzz/dict/$name.dict")

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export DRAFTER_CONSOLE=1
exec "$build/fuzz/fuzz_$name" "${options[@]}" "$@" "$work" "fuzz/corpus/$name"
