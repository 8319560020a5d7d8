#!/usr/bin/env bash
# Configures and builds the Linux artefacts, tests and tools into build/linux
# (the linux preset), or into ORVEL_LINUX_BUILD_DIR.
#   build-linux.sh [CMAKE_OPTION...] [--target TARGET...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/cmake-build.sh"

orvel_cmake_build linux "${ORVEL_LINUX_BUILD_DIR:-$root/build/linux}" "$@"
