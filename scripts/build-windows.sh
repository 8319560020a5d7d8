#!/usr/bin/env bash
# Cross-builds the Windows artefacts, tests and tools into build/windows with
# MinGW-w64 (the tests then run under Wine through CTest).
#   build-windows.sh [CMAKE_OPTION...] [--target TARGET...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/cmake-build.sh"

"$root/scripts/lib/windows-image-libraries.sh" "$root/build/windows-deps"

orvel_cmake_build "${ORVEL_WINDOWS_BUILD_DIR:-$root/build/windows}" \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/x86_64-w64-mingw32.cmake" \
    -DORVEL_WINDOWS_DEPS_DIR="$root/build/windows-deps" "$@"
