#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when one is missing.
set -euo pipefail

packages=(
    cmake ninja-build ccache g++ pkg-config mold
    libgtest-dev libgmock-dev libbenchmark-dev
    libocct-foundation-dev libocct-modeling-data-dev libocct-modeling-algorithms-dev
    clang libclang-rt-14-dev
    libcairo2-dev
    libfreetype-dev fonts-dejavu-core fonts-urw-base35
    qt6-base-dev libqt6gui6
    libhunspell-dev hunspell-en-us
)

missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q >/dev/null
    $sudo apt-get install -y -q "${missing[@]}" >/dev/null
fi
