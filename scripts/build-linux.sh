#!/usr/bin/env bash
# Configures and builds the Linux artefacts, tests and tools into build/linux.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${ORVEL_LINUX_BUILD_DIR:-$root/build/linux}"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/orvelrc-ccache}"
export CCACHE_SLOPPINESS=time_macros

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
