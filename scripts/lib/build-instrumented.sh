#!/usr/bin/env bash
# Builds the two instrumented folders that the test command runs after the
# plain Linux suite (presets asan and fuzz):
#   build/asan  the Linux suite under AddressSanitizer and UndefinedBehaviorSanitizer (GCC)
#   build/fuzz  the libFuzzer programs of fuzz/ (clang 14), one CTest test each
# ORVEL_ASAN_BUILD_DIR and ORVEL_FUZZ_BUILD_DIR put them elsewhere; options
# (-D...) go to both configurations.
#   build-instrumented.sh [CMAKE_OPTION...]
# Any sanitizer report ends the program that makes it, so it fails its test.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/scripts/lib/cmake-build.sh"

echo "=== Linux build with ASan and UBSan ==="
orvel_cmake_build asan "${ORVEL_ASAN_BUILD_DIR:-$root/build/asan}" "$@"

echo "=== Fuzz programs ==="
orvel_cmake_build fuzz "${ORVEL_FUZZ_BUILD_DIR:-$root/build/fuzz}" "$@" --target fuzzers
