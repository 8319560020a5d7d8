# shellcheck shell=bash
# Sourced by the scripts that build: configures a build folder from one of
# the configure presets of CMakePresets.json and builds it. Every build
# shares one compiler cache, in the user's cache folder unless CCACHE_DIR
# says otherwise.
#
#   orvel_cmake_build PRESET BUILD_DIR [CMAKE_OPTION...] [--target TARGET...]
#       The preset's options, then the given ones (-D...), configure
#       BUILD_DIR (the preset's own folder is build/PRESET); without
#       --target every target is built.

: "${root:?the sourcing script sets root to the repository}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/orvelrc-ccache}"

orvel_cmake_build() {
    local preset=$1 build=$2
    shift 2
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

    cmake -S "$root" --preset "$preset" -B "$build" ${options[@]+"${options[@]}"} &&
        cmake --build "$build" --parallel "$(nproc)" ${targets[@]+--target "${targets[@]}"}
}
