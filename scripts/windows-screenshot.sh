#!/usr/bin/env bash
# Runs the Windows standalone program under Wine and leaves a screenshot of
# its front panel in build/windows-screenshot.png. As scripts/run.sh does, the
# program (10.77.0.1) and a simulated unit (10.77.0.2) sit on a private
# two-host network of network namespaces joined by a veth pair (needs root or
# sudo), so the program's search stays off every real network. Builds the
# Windows artefacts first.
#
#   scripts/windows-screenshot.sh               runs for 30 s
#   ORVEL_RUN_SECONDS=60 scripts/windows-screenshot.sh
#
# The unit's log (every HTTP request it answered) goes to
# build/logs/windows-screenshot-unit.log, the program's to
# build/logs/windows-screenshot-standalone.log. Every process it started,
# Wine's included, ends with it, and so do its namespaces.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/xvfb.sh"
source "$root/scripts/lib/sim-network.sh"

"$root/scripts/install-dependencies.sh" windows
"$root/scripts/build-linux.sh"
"$root/scripts/build-windows.sh"

standalone="$root/build/windows/OrvelRCv2_artefacts/Release/Standalone/OrvelRCv2.exe"
simulator="$root/build/linux/orvel-sim-unit"
screenshot="$root/build/windows-screenshot.png"
logs="$root/build/logs"
unit_log="$logs/windows-screenshot-unit.log"
standalone_log="$logs/windows-screenshot-standalone.log"
redraw="$root/build/windows/tools/redraw-window.exe"
# A prefix of its own, so that its Wine server starts inside the private network.
export ORVEL_WINEPREFIX="$root/build/windows/wine-prefix-screenshot"

pids=()

cleanup() {
    # Wine first, while its server still runs: it ends the program and the
    # services it started (winedevice.exe, explorer.exe) and then itself.
    if [[ -n "${orvel_host_ns:-}" ]] && "${orvel_as_root[@]}" ip netns pids "$orvel_host_ns" >/dev/null 2>&1; then
        orvel_in_ns "$orvel_host_ns" env WINEPREFIX="$ORVEL_WINEPREFIX" wineserver -k 2>/dev/null || true
        orvel_in_ns "$orvel_host_ns" env WINEPREFIX="$ORVEL_WINEPREFIX" timeout 10 wineserver -w 2>/dev/null || true
    fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    orvel_network_down
    orvel_stop_xvfb
}
trap cleanup EXIT

orvel_network_up "orvel-w$$"

mkdir -p "$logs" "$(dirname "$redraw")"
# The helper that makes the window repaint itself (see below).
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -municode -static -o "$redraw" \
    "$root/tools/redraw-window/RedrawWindowByTitle.cpp" -luser32

orvel_start_unit "$simulator" "$unit_log" --http-port 80 --serial ORV-WINE01 --verbose \
    --data-port 19000 --discovery --turn 7 --knob 1=40 --knob 2=200 --knob 9=128 --meter 90
pids+=("$orvel_unit_pid")

orvel_start_xvfb
echo "Simulated unit ORV-WINE01 at 10.77.0.2; Windows standalone under Wine at 10.77.0.1 on display $DISPLAY"

# Inside the build folder: Wine's sound client keeps a folder in the
# working directory under the Windows-style name the prefix gives it.
in_wine() {
    (cd "$root/build/windows" && orvel_in_ns "$orvel_host_ns" env DISPLAY="$DISPLAY" ORVEL_WINEPREFIX="$ORVEL_WINEPREFIX" \
        "$root/scripts/lib/windows-wine-run.sh" "$@")
}

in_wine "$standalone" >"$standalone_log" 2>&1 &
pids+=($!)

sleep "${ORVEL_RUN_SECONDS:-30}"

# Wine 8.0 does not implement the display's vertical-blank wait, through which
# JUCE on Windows hands its repaints to the system, so the window keeps what it
# first drew. A redraw asked for from another program of the same Wine session
# paints the whole window as the program shows it now.
in_wine "$redraw" OrvelRCv2 || echo "The program's window was not found to redraw" >&2
sleep 2
xwd -root -display "$DISPLAY" | convert xwd:- "$screenshot"
echo "Screenshot: $screenshot"
echo "Requests the unit answered: $(grep -c 'GET ' "$unit_log" || true) (log: $unit_log)"
