#!/usr/bin/env bash
# Runs a command on a display of its own: a fresh Xvfb with no window manager
# and nothing else connected, the way CI systems run validators and hosts.
# X errors are left to Xlib's default handler, which ends the program.
#
#   bare-xvfb.sh COMMAND [ARGUMENT...]
#
# Exits with the command's status.
set -euo pipefail

displays=$(mktemp)
xvfb_log=$(mktemp)
xvfb=
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -f "$displays" "$xvfb_log"' EXIT

# Starts Xvfb on display $1 and waits until it answers; fails when the server
# ends first (another one has the display) or gives no display number.
# -noreset: an X server resets when its last client leaves (the check below is
# one), and a client that connects during the reset is accepted but never
# answered, so the command would hang in its first XOpenDisplay.
start_xvfb() {
    : >"$displays"
    Xvfb ":$1" -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$displays" >"$xvfb_log" 2>&1 &
    xvfb=$!
    for _ in $(seq 1 300); do
        [[ -s "$displays" ]] && return 0
        kill -0 "$xvfb" 2>/dev/null || { wait "$xvfb" 2>/dev/null || true; return 1; }
        sleep 0.1
    done
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    return 1
}

# A display number of its own, never one a server in another network
# namespace may take at the same time: servers that let Xvfb choose all take
# :0 in their own namespace, and their keymaps, compiled to files named after
# the display, overwrite each other's. The lock file of a taken number is
# shared by every namespace.
number=$((300 + RANDOM % 300))
for _ in $(seq 1 50); do
    number=$((number + 1))
    [[ -e "/tmp/.X${number}-lock" ]] && continue
    start_xvfb "$number" && break
done
[[ -s "$displays" ]] || { echo "Xvfb did not start:" >&2; cat "$xvfb_log" >&2; exit 1; }

DISPLAY=":$(head -n 1 "$displays")"
export DISPLAY

# No window manager has ever run here: its atoms do not exist.
if xlsatoms -name WM_PROTOCOLS 2>/dev/null | grep -q WM_PROTOCOLS; then
    echo "the display $DISPLAY is not bare: WM_PROTOCOLS exists" >&2
    exit 1
fi

status=0
"$@" || status=$?
exit "$status"
