#!/usr/bin/env bash
# Installs what building and testing need, from Debian's archive. Safe to run
# again: only missing packages are fetched.
#   install-dependencies.sh           the Linux build and its tests
#   install-dependencies.sh windows   also the MinGW-w64 cross build and Wine
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    juce-modules-source fst-dev
    libfreetype-dev libx11-dev libxrandr-dev libxinerama-dev libxext-dev libxcursor-dev
    libasound2-dev libpng-dev libjpeg-dev zlib1g-dev
    googletest libbenchmark-dev
    fonts-lato
    xvfb x11-utils x11-apps xdotool imagemagick iproute2 procps
    # pluginval, built with Debian's JUCE (scripts/lib/pluginval.sh).
    ladspa-sdk libflac-dev libvorbis-dev libogg-dev
    # The fuzz programs (libFuzzer and the sanitizers of clang 14).
    clang-14 libclang-rt-14-dev
    # The style checks of the test command (scripts/lib/check-style.sh).
    clang-format-14 shellcheck
)

if [[ "${1:-}" == "windows" ]]; then
    packages+=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 dpkg-dev)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    # On a fresh machine the system's own unattended upgrades may hold apt's
    # lock for a while: wait for it rather than fail.
    apt_options=(-o DPkg::Lock::Timeout=600)
    "${sudo_cmd[@]}" apt-get "${apt_options[@]}" update -qq
    "${sudo_cmd[@]}" apt-get "${apt_options[@]}" install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
