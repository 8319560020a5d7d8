#!/usr/bin/env bash
# Builds the two instrumented folders that the test command runs after the
# plain Linux suite:
#   build/asan  the Linux suite under AddressSanitizer and UndefinedBehaviorSanitizer (GCC)
#   build/fuzz  the libFuzzer programs of fuzz/ (clang 14), one CTest test each
# Any sanitizer report ends the program that makes it, so it fails its test.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/orvelrc-ccache}"
export CCACHE_SLOPPINESS=time_macros

asan="${ORVEL_ASAN_BUILD_DIR:-$root/build/asan}"
fuzz="${ORVEL_FUZZ_BUILD_DIR:-$root/build/fuzz}"

echo "=== Linux build with ASan and UBSan ==="
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEL_SANITIZERS=address,undefined \
    -DORVEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$asan" --parallel "$(nproc)"

echo "=== Fuzz programs ==="
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORVEL_BUILD_FUZZERS=ON -DORVEL_BUILD_TESTS=OFF -DORVEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$fuzz" --parallel "$(nproc)" --target fuzzers
