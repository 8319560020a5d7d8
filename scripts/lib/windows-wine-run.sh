#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine; CTest uses it as the cross
# build's emulator. The Wine prefix lives in the program's build folder
# (wine-prefix beside CMakeCache.txt), or where ORVEL_WINEPREFIX points, and
# is made on first use.
#   windows-wine-run.sh PROGRAM [ARGUMENTS...]
#   windows-wine-run.sh --make-prefix BUILD_DIR     only makes the prefix
#   windows-wine-run.sh --open-session KEEPER       starts the prefix's session
#                                                   for the rest of a CTest run
#   windows-wine-run.sh --close-session BUILD_DIR   ends it
# CTest opens and closes the session as a fixture around every test that
# runs under Wine (cmake/OrvelWineSession.cmake).
set -euo pipefail

usage='usage: windows-wine-run.sh PROGRAM [ARGUMENTS...] | --make-prefix BUILD_DIR | --open-session KEEPER | --close-session BUILD_DIR'
mode=run
program=${1:?$usage}
case "$program" in
    --make-prefix | --close-session)
        mode=${program#--}
        program="${2:?$usage}/CMakeCache.txt"
        ;;
    --open-session)
        mode=open-session
        program=${2:?$usage}
        ;;
esac

has_display() {
    [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1
}

# Wine's windowing needs an X display even for programs that only make
# hidden windows (JUCE's message window, and Wine's own while making the
# prefix). Without one, a private Xvfb serves this one run. A session
# outlives this script, and so must its display: it needs a display given.
if [[ "$mode" == run || "$mode" == make-prefix ]] && ! has_display; then
    exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp -noreset" "$0" "$@"
fi
if [[ "$mode" == open-session ]] && ! has_display; then
    echo "A Wine session for the tests needs an X display that outlives it: set DISPLAY" >&2
    exit 2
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

# Wine's X11 driver hands top-level windows to the window manager and, when
# one is hidden or destroyed, waits up to 2 s for the manager to withdraw it.
# The tests' displays have no window manager, so every wait runs out: a JUCE
# popup menu with its four drop-shadow windows cost about 10 s to close.
# Unmanaged windows are never waited for; what the program draws, shadows
# included, stays the same (a prefix made before this gets it on its next use).
unmanage_windows() {
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wineserver -w
    touch "$prefix/orvel-unmanaged-windows"
}

# The session of a CTest run: the Wine server, the services and explorer.exe,
# started by KEEPER (tools/wine-session/KeepWineSession.cpp, which says why)
# with its output in a log of the prefix, never in a test's. KEEPER stays
# while the runner that started this script (CTest) runs; --close-session
# ends it sooner.
open_session() {
    local keeper=$1 log="$prefix/orvel-session.log" pid_file="$prefix/orvel-session.pid" pid i
    local watched="Z:\\proc\\$PPID"
    # Opened once a run: a repeated fixture finds this run's session open.
    if pid=$(cat "$pid_file" 2>/dev/null) &&
        [[ "$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")" == *"$watched "* ]]; then
        return 0
    fi
    # A session that is still ending (another run's) ends first.
    wineserver -w
    : >"$log"
    setsid wine "$keeper" "$watched" </dev/null >"$log" 2>&1 &
    pid=$!
    echo "$pid" >"$pid_file"
    for ((i = 0; i < 900; i++)); do
        grep -q '^ready' "$log" && return 0
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "The Wine session did not start; its log, $log:" >&2
    cat "$log" >&2
    return 1
}

close_session() {
    wineserver -k || true
    wineserver -w
}

if [[ "$mode" == close-session ]]; then
    close_session
    exit 0
fi

# Parallel tests must not make the prefix twice.
if [[ ! -f "$prefix/orvel-ready" || ! -f "$prefix/orvel-common-folder" || ! -f "$prefix/orvel-unmanaged-windows" ]]; then
    mkdir -p "$(dirname "$prefix")"
    (
        flock 9
        [[ -f "$prefix/orvel-ready" ]] || make_prefix
        [[ -f "$prefix/orvel-common-folder" ]] || map_common_folder
        [[ -f "$prefix/orvel-unmanaged-windows" ]] || unmanage_windows
    ) 9>"$prefix.lock"
fi

[[ "$mode" == make-prefix ]] && exit 0

# Unless a test moves them, the folders are the prefix's usual ones.
profile=$(cat "$prefix/orvel-userprofile")
export XDG_CONFIG_HOME="$profile\\AppData\\Roaming"
export XDG_DATA_HOME="$profile\\AppData\\Local"
export XDG_DOCUMENTS_DIR="$profile\\Documents"
export XDG_CONFIG_DIRS='C:\ProgramData'

if [[ "$mode" == open-session ]]; then
    open_session "$program"
    exit
fi

exec wine "$@"
