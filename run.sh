#!/usr/bin/env bash
# Installs what is missing, builds the release tree and runs drafter on the given arguments.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh
. tools/ccache-env.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DDRAFTER_BUILD_TESTS=OFF
cmake --build build/release --target drafter

exec build/release/program/drafter "$@"
