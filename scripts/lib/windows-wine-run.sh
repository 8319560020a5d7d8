#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine; CTest uses it as the cross
# build's emulator. The Wine prefix lives in the program's build folder
# (wine-prefix beside CMakeCache.txt), or where ORVEL_WINEPREFIX points, and
# is made on first use.
set -euo pipefail

program=${1:?usage: windows-wine-run.sh PROGRAM [ARGUMENTS...]}

find_build_dir() {
    local dir
    dir=$(cd "$(dirname "$1")" && pwd)
    while [[ "$dir" != / ]]; do
        [[ -f "$dir/CMakeCache.txt" ]] && { echo "$dir"; return 0; }
        dir=$(dirname "$dir")
    done
    return 1
}

if [[ -n "${ORVEL_WINEPREFIX:-}" ]]; then
    prefix=$ORVEL_WINEPREFIX
else
    build_dir=$(find_build_dir "$program") || { echo "no build folder above $program" >&2; exit 2; }
    prefix="$build_dir/wine-prefix"
fi

export WINEPREFIX=$prefix
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64

# Parallel tests must not make the prefix twice.
if [[ ! -f "$prefix/system.reg" ]]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        if [[ ! -f "$prefix/system.reg" ]]; then
            wineboot -u >/dev/null 2>&1
            wineserver -w
        fi
    ) 9>"$prefix.lock"
fi

# Wine's windowing needs an X display even for programs that only make
# hidden windows (JUCE's message window).
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" wine "$@"
fi

exec wine "$@"
