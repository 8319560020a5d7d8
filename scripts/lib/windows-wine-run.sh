#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine; CTest uses it as the cross
# build's emulator. The Wine prefix lives in the program's build folder
# (wine-prefix beside CMakeCache.txt), or where ORVEL_WINEPREFIX points, and
# is made on first use.
#   windows-wine-run.sh PROGRAM [ARGUMENTS...]
#   windows-wine-run.sh --make-prefix BUILD_DIR    only makes the prefix
set -euo pipefail

program=${1:?usage: windows-wine-run.sh PROGRAM [ARGUMENTS...] | --make-prefix BUILD_DIR}
only_make_prefix=false
if [[ "$program" == --make-prefix ]]; then
    only_make_prefix=true
    program="${2:?usage: windows-wine-run.sh --make-prefix BUILD_DIR}/CMakeCache.txt"
fi

# Wine's windowing needs an X display even for programs that only make
# hidden windows (JUCE's message window, and Wine's own while making the
# prefix). Without one, a private Xvfb serves this one run.
if [[ -z "${DISPLAY:-}" ]] || ! xdpyinfo >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "$@"
fi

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
# No Mono or Gecko installers, no menu entries or file associations.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe=d}
export WINEARCH=win64
# Wine links the prefix's Documents and Desktop to folders of $HOME: a home
# inside the prefix keeps everything a test writes out of the real one.
export HOME="$prefix/unix-home"

shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'

# The test helpers move the per-user folders by setting the XDG variables.
# In this prefix the shell's roaming, local and documents folders expand
# those variables, so the same helpers move the shell folders that the
# platform layer asks for under Wine.
make_prefix() {
    mkdir -p "$HOME"
    wineboot -u >/dev/null 2>&1
    wine cmd /c 'echo %USERPROFILE%' 2>/dev/null | tr -d '\r' >"$prefix/orvel-userprofile"
    wine reg add "$shell_folders" /v AppData /t REG_EXPAND_SZ /d '%XDG_CONFIG_HOME%' /f >/dev/null 2>&1
    wine reg add "$shell_folders" /v 'Local AppData' /t REG_EXPAND_SZ /d '%XDG_DATA_HOME%' /f >/dev/null 2>&1
    wine reg add "$shell_folders" /v Personal /t REG_EXPAND_SZ /d '%XDG_DOCUMENTS_DIR%' /f >/dev/null 2>&1
    wineserver -w
    touch "$prefix/orvel-ready"
}

# The folder all users share follows XDG_CONFIG_DIRS the same way (a prefix
# made before this mapping gets it on its next use).
map_common_folder() {
    wine reg add "${shell_folders/HKCU/HKLM}" /v 'Common AppData' /t REG_EXPAND_SZ /d '%XDG_CONFIG_DIRS%' /f >/dev/null 2>&1
    wineserver -w
    touch "$prefix/orvel-common-folder"
}

# Parallel tests must not make the prefix twice.
if [[ ! -f "$prefix/orvel-ready" || ! -f "$prefix/orvel-common-folder" ]]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        [[ -f "$prefix/orvel-ready" ]] || make_prefix
        [[ -f "$prefix/orvel-common-folder" ]] || map_common_folder
    ) 9>"$prefix.lock"
fi

$only_make_prefix && exit 0

# Unless a test moves them, the folders are the prefix's usual ones.
profile=$(cat "$prefix/orvel-userprofile")
export XDG_CONFIG_HOME="$profile\\AppData\\Roaming"
export XDG_DATA_HOME="$profile\\AppData\\Local"
export XDG_DOCUMENTS_DIR="$profile\\Documents"
export XDG_CONFIG_DIRS='C:\ProgramData'

exec wine "$@"
