#!/usr/bin/env bash
# Validates the built VST3 and VST2 plug-ins with pluginval 1.0.3, the way CI
# systems run validators: strictness 10, GUI tests on, on a bare Xvfb (no
# window manager, Xlib's default X error handler) inside a private network
# namespace (an open editor searches for its unit by broadcast).
#
#   pluginval.sh [LINUX_BUILD_DIR]
#
# pluginval is built with Debian's JUCE into build/pluginval from its source in
# ../shared/third_party/pluginval beside the repository (ORVEL_PLUGINVAL_SOURCE
# elsewhere), or from a clone of its public repository at v1.0.3 when that
# folder is missing. Each plug-in is one CTest test there, so CTest's summary
# counts the validations; a failed validation fails the step.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
linux_build="${1:-$root/build/linux}"
work="$root/build/pluginval"
source_dir="${ORVEL_PLUGINVAL_SOURCE:-$root/../shared/third_party/pluginval}"
tag=v1.0.3
repository=https://github.com/Tracktion/pluginval.git

# Each plug-in is validated in well under this; a hang fails its test.
test_timeout_s=900
# Limit of pluginval's own per-test watchdog; the editor tests of a plug-in
# that decodes its pictures on first open take a while on a loaded machine.
timeout_ms=120000

artefacts="$linux_build/OrvelRCv2_artefacts/Release"
vst3="$artefacts/VST3/OrvelRCv2.vst3"
vst2="$artefacts/VST/OrvelRCv2.so"
vst2_interface="$linux_build/vst2-interface"
for needed in "$vst3" "$vst2" "$vst2_interface/pluginterfaces/vst2.x/aeffect.h"; do
    [[ -e "$needed" ]] || { echo "missing $needed: build the Linux artefacts first" >&2; exit 1; }
done

mkdir -p "$work"

if [[ ! -f "$source_dir/CMakeLists.txt" ]]; then
    source_dir="$work/clone"
    if [[ ! -f "$source_dir/CMakeLists.txt" ]]; then
        echo "=== cloning pluginval $tag ==="
        rm -rf "$source_dir"
        # Its one submodule is JUCE, which comes from Debian here.
        git clone --quiet --depth 1 --branch "$tag" "$repository" "$source_dir"
    fi
fi

[[ "$(cat "$source_dir/VERSION")" == "${tag#v}" ]] ||
    { echo "$source_dir holds pluginval $(cat "$source_dir/VERSION"), not ${tag#v}" >&2; exit 1; }

# A copy of the source, with the JUCE it fetches replaced by Debian's.
echo "=== pluginval $tag from $source_dir ==="
patched="$work/source"
rm -rf "$patched"
mkdir -p "$patched"
cp -a "$source_dir/CMakeLists.txt" "$source_dir/VERSION" "$source_dir/Source" "$patched/"
sed -i 's|^\(\s*\)add_subdirectory(modules/juce)$|&\nelse()\n\1find_package(JUCE CONFIG REQUIRED)|' "$patched/CMakeLists.txt"
grep -q 'find_package(JUCE CONFIG REQUIRED)' "$patched/CMakeLists.txt" ||
    { echo "pluginval's CMakeLists.txt no longer adds JUCE as expected" >&2; exit 1; }

# Its VST2 host side compiles against the same interface folder as the
# plug-in: FST, with the fixes described in cmake/Vst2Interface.cmake.
export VST2_SDK_DIR="$vst2_interface"
# The project's compiler cache (cmake-build.sh), with its settings for a tree
# that is not ours.
source "$root/scripts/lib/cmake-build.sh"
export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$patched" CCACHE_NOHASHDIR=true
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# Debian's JUCE leaves its audio format libraries to the system.
cmake -S "$patched" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLUGINVAL_FETCH_JUCE=OFF \
    -DCMAKE_CXX_STANDARD_LIBRARIES="$(pkg-config --libs flac vorbis vorbisfile vorbisenc ogg)" \
    "${launcher[@]}" >/dev/null
cmake --build "$work/build" --parallel "$(nproc)"
pluginval=$(find "$work/build" -type f -name pluginval -perm -u+x | head -n 1)
[[ -x "$pluginval" ]] || { echo "no pluginval program in $work/build" >&2; exit 1; }

# One CTest test per plug-in, in a folder of its own.
tests="$work/tests"
rm -rf "$tests"
mkdir -p "$tests"
add_validation() {
    local name=$1 plugin=$2
    local report="$tests/$name"
    mkdir -p "$report"
    cat >>"$tests/CTestTestfile.cmake" <<CMAKE
add_test([=[$name]=] unshare -n sh -c [=[ip link set lo up && exec "\$0" "\$@"]=] "$root/scripts/lib/bare-xvfb.sh" "$pluginval" --strictness-level 10 --timeout-ms $timeout_ms --validate "$plugin")
set_tests_properties([=[$name]=] PROPERTIES TIMEOUT $test_timeout_s WORKING_DIRECTORY "$report")
CMAKE
}
add_validation pluginval.VST3 "$(cd "$vst3" && pwd)"
add_validation pluginval.VST2 "$(cd "$(dirname "$vst2")" && pwd)/$(basename "$vst2")"

cd "$tests"
ctest --output-on-failure --parallel 2
