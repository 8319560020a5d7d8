#!/usr/bin/env bash
# Builds static libpng and libjpeg for MinGW-w64 from Debian's own source
# packages, into the prefix given as the first argument (default
# build/windows-deps). Debian's JUCE uses the system's image libraries and
# Debian ships none for MinGW. Does nothing when the prefix is complete.
#
# The deb-src entry and apt's lists for it live inside the prefix's work
# folder: the system's sources stay untouched.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
prefix="${1:-$root/build/windows-deps}"
toolchain="$root/cmake/toolchains/x86_64-w64-mingw32.cmake"

complete() {
    [[ -f "$prefix/lib/libpng.a" && -f "$prefix/lib/libjpeg.a" && -f "$prefix/include/jpegint.h" ]]
}

complete && exit 0

# Two build folders configuring at once share the prefix: one builds, the
# other waits for it.
mkdir -p "$prefix"
exec 9>"$prefix.lock"
flock 9
complete && exit 0

work="$prefix/work"
apt_dir="$work/apt"
rm -rf "$work"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/archives/partial" "$work/src"

# The same archives the system installs from, as source.
cat >"$apt_dir/sources.list" <<'LIST'
deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main
LIST

apt_options=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir"
    -o "APT::Get::List-Cleanup=0"
    -o "APT::Sandbox::User=root"
    -o "Debug::NoLocking=1"
)

echo "Fetching the libpng and libjpeg sources from Debian"
apt-get -qq "${apt_options[@]}" update
# Newest first; when a mirror lacks the newest source, the release's own.
fetch_source() {
    (cd "$work/src" && apt-get -qq "${apt_options[@]}" source "$1" >/dev/null 2>&1) ||
        (cd "$work/src" && apt-get -qq "${apt_options[@]}" source "$1/bookworm" >/dev/null)
}
fetch_source libpng1.6
fetch_source libjpeg-turbo

png_src=$(find "$work/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n1)
jpeg_src=$(find "$work/src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -n1)
[[ -n "$png_src" && -n "$jpeg_src" ]] || { echo "Debian source packages not unpacked" >&2; exit 1; }

cross_build() {
    # Relative install folders would resolve against the working directory.
    local source_dir=$1 build_dir=$2
    shift 2
    cmake -S "$source_dir" -B "$build_dir" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        "$@" >/dev/null
    cmake --build "$build_dir" --parallel "$(nproc)" >/dev/null
    cmake --install "$build_dir" >/dev/null
}

echo "Building static libpng and libjpeg for MinGW-w64 into $prefix"
cross_build "$png_src" "$work/png-build" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a

cross_build "$jpeg_src" "$work/jpeg-build" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
    -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include"

# JUCE's loader includes jpegint.h beside jpeglib.h.
cp "$jpeg_src/jpegint.h" "$prefix/include/"

# jconfig.h hides its boolean behind rpcndr.h's guard; JUCE reads jpeglib.h
# inside a namespace after windows.h, where that guard would leave the type
# undeclared. Both spell it unsigned char, so declaring it again is harmless.
sed -i '/__RPCNDR_H__/,/#endif/{/__RPCNDR_H__/d;/#endif/d}' "$prefix/include/jconfig.h"

# libpng installs as libpng16.a; JUCE links libpng.
[[ -f "$prefix/lib/libpng.a" ]] || cp "$prefix/lib/libpng16.a" "$prefix/lib/libpng.a"
rm -rf "$work"
echo "MinGW image libraries ready in $prefix"
