#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and UBSan, and runs every test.
#
# Everything compiles at -O0: the tests are cheap to run and expensive to compile (GoogleTest's macros under
# both sanitizers), so -O1 tripled the compile for a test run that takes seconds either way.
# tools/build-time.sh measures what the build and the test run cost.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
. tools/ccache-env.sh

build="${DRAFTER_BUILD_DIR:-build/test}"
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_FLAGS="-O0 -g $san" \
    -DCMAKE_EXE_LINKER_FLAGS="$san" \
    -DDRAFTER_WERROR=ON \
    -DDRAFTER_BENCH_ONE_PROGRAM=ON
[ "${DRAFTER_CONFIGURE_ONLY:-0}" = 1 ] && exit 0
cmake --build "$build"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export DRAFTER_CONSOLE=1
cd "$build"
ctest --output-on-failure -j "$(nproc)"
