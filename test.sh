#!/usr/bin/env bash
# Installs what is missing, builds everything under AddressSanitizer and UBSan, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh

san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build/test -G Ninja \
    -DCMAKE_BUILD_TYPE= \
    -DCMAKE_CXX_FLAGS="-O1 -g $san" \
    -DCMAKE_EXE_LINKER_FLAGS="$san" \
    -DDRAFTER_WERROR=ON
cmake --build build/test

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export DRAFTER_CONSOLE=1
cd build/test
ctest --output-on-failure -j "$(nproc)"
