#!/usr/bin/env bash
# Cross-builds the Windows artefacts, tests and tools into build/windows (the
# windows preset), or into ORVEL_WINDOWS_BUILD_DIR, with MinGW-w64 (the tests
# then run under Wine through CTest).
#   build-windows.sh [CMAKE_OPTION...] [--target TARGET...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/cmake-build.sh"

# The image libraries go where the preset's ORVEL_WINDOWS_DEPS_DIR points.
"$root/scripts/lib/windows-image-libraries.sh" "$root/build/windows-deps"

orvel_cmake_build windows "${ORVEL_WINDOWS_BUILD_DIR:-$root/build/windows}" "$@"
