#!/usr/bin/env bash
# Cross-builds the Windows artefacts, tests and tools into build/windows with
# MinGW-w64 (the tests then run under Wine through CTest).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${ORVEL_WINDOWS_BUILD_DIR:-$root/build/windows}"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/orvelrc-ccache}"
export CCACHE_SLOPPINESS=time_macros

"$root/scripts/lib/windows-image-libraries.sh" "$root/build/windows-deps"

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake" \
    -DORVEL_WINDOWS_DEPS_DIR="$root/build/windows-deps" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
