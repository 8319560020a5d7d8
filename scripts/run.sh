#!/usr/bin/env bash
# The main job: builds the standalone program and the simulated unit, starts
# a simulated unit on loopback and the standalone program pointed at it.
#
#   scripts/run.sh                 runs until the program's window is closed
#   ORVEL_RUN_SECONDS=20 scripts/run.sh
#                                  stops after 20 s and leaves a screenshot in
#                                  build/run-screenshot.png (handy without a display)
#
# Without a display it starts a private Xvfb; the window is then only visible
# through screenshots (set ORVEL_RUN_SECONDS, or run `xwd -root -display $DISPLAY
# | convert xwd:- shot.png` from another shell with the DISPLAY it prints).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/xvfb.sh"

"$root/scripts/install-dependencies.sh"
"$root/scripts/build-linux.sh"

build="$root/build/linux"
standalone="$build/OrvelRCv2_artefacts/Release/Standalone/OrvelRCv2"
simulator="$build/tools/orvel-sim-unit"

unit_address=127.0.0.2
http_port=18080

"$simulator" --address "$unit_address" --http-port "$http_port" --serial ORV-DEMO-0001 \
    --data-port 19000 --beacons &
simulator_pid=$!

cleanup() {
    kill "$simulator_pid" 2>/dev/null || true
    [[ -n "${ORVEL_XVFB_PID:-}" ]] && kill "$ORVEL_XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

orvel_start_xvfb
trap cleanup EXIT
echo "Simulated unit at $unit_address:$http_port; standalone on display $DISPLAY"

export YAV_DEVICE_HTTP_PORT="$http_port"

if [[ -n "${ORVEL_RUN_SECONDS:-}" ]]; then
    "$standalone" &
    app_pid=$!
    sleep "$ORVEL_RUN_SECONDS"
    xwd -root -display "$DISPLAY" | convert xwd:- "$root/build/run-screenshot.png" || true
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    echo "Screenshot: $root/build/run-screenshot.png"
else
    "$standalone"
fi
