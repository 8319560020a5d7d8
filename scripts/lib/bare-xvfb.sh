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
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$displays" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -f "$displays"' EXIT

for _ in $(seq 1 100); do
    [[ -s "$displays" ]] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
[[ -s "$displays" ]] || { echo "Xvfb gave no display number" >&2; exit 1; }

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
