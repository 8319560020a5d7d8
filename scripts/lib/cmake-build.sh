# shellcheck shell=bash
# Sourced by the build scripts: configures a build folder and builds it.
#
#   orvel_cmake_build BUILD_DIR [CMAKE_OPTION...] [--target TARGET...]
#       CMake options (-D...) go to the configure step; without --target
#       every target is built.

: "${root:?the sourcing script sets root to the repository}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/orvelrc-ccache}"

orvel_cmake_build() {
    local build=$1
    shift
    local options=() targets=()
    while (($#)); do
        if [[ "$1" == --target ]]; then
            shift
            targets=("$@")
            break
        fi
        options+=("$1")
        shift
    done

    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}"
    cmake --build "$build" --parallel "$(nproc)" ${targets[@]+--target "${targets[@]}"}
}
