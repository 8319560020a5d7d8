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

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)

host_ns="orvel-wine-host-$$"
unit_ns="orvel-wine-unit-$$"
pids=()

# Ends every process in a namespace: a namespace lives on, after its name is
# deleted, as long as any process is still in it.
end_namespace_processes() {
    local ns=$1 signal tries
    for signal in TERM KILL; do
        for tries in $(seq 1 50); do
            local left
            left=$("${as_root[@]}" ip netns pids "$ns" 2>/dev/null) || return 0
            [[ -n "$left" ]] || return 0
            ((tries > 1)) || xargs -r "${as_root[@]}" kill "-$signal" <<<"$left" 2>/dev/null || true
            sleep 0.1
        done
    done
}

cleanup() {
    # Wine first, while its server still runs: it ends the program and the
    # services it started (winedevice.exe, explorer.exe) and then itself.
    if "${as_root[@]}" ip netns pids "$host_ns" >/dev/null 2>&1; then
        in_ns "$host_ns" env WINEPREFIX="$ORVEL_WINEPREFIX" wineserver -k 2>/dev/null || true
        in_ns "$host_ns" env WINEPREFIX="$ORVEL_WINEPREFIX" timeout 10 wineserver -w 2>/dev/null || true
    fi
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    # A backgrounded `ip netns exec` runs below a subshell: end what runs in the namespaces too.
    for ns in "$host_ns" "$unit_ns"; do
        end_namespace_processes "$ns"
        "${as_root[@]}" ip netns del "$ns" 2>/dev/null || true
    done
    [[ -z "${ORVEL_XVFB_PID:-}" ]] || kill "$ORVEL_XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

in_ns() { local ns=$1; shift; "${as_root[@]}" ip netns exec "$ns" "$@"; }

"${as_root[@]}" ip netns add "$host_ns"
"${as_root[@]}" ip netns add "$unit_ns"
"${as_root[@]}" ip link add orvel-wine0 netns "$host_ns" type veth peer name orvel-wine1 netns "$unit_ns"
in_ns "$host_ns" ip addr add 10.77.0.1/24 broadcast 10.77.0.255 dev orvel-wine0
in_ns "$unit_ns" ip addr add 10.77.0.2/24 broadcast 10.77.0.255 dev orvel-wine1
for ns in "$host_ns" "$unit_ns"; do in_ns "$ns" ip link set lo up; done
in_ns "$host_ns" ip link set orvel-wine0 up
in_ns "$unit_ns" ip link set orvel-wine1 up

mkdir -p "$logs" "$(dirname "$redraw")"
# The helper that makes the window repaint itself (see below).
x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -municode -static -o "$redraw" \
    "$root/tools/redraw-window/RedrawWindowByTitle.cpp" -luser32

in_ns "$unit_ns" "$simulator" --address 10.77.0.2 --http-port 80 --serial ORV-WINE01 --verbose \
    --data-port 19000 --discovery --turn 7 --knob 1=40 --knob 2=200 --knob 9=128 --meter 90 >"$unit_log" 2>&1 &
pids+=($!)

orvel_start_xvfb
trap cleanup EXIT
echo "Simulated unit ORV-WINE01 at 10.77.0.2; Windows standalone under Wine at 10.77.0.1 on display $DISPLAY"

# Inside the build folder: Wine's sound client keeps a folder in the
# working directory under the Windows-style name the prefix gives it.
in_wine() {
    (cd "$root/build/windows" && in_ns "$host_ns" env DISPLAY="$DISPLAY" ORVEL_WINEPREFIX="$ORVEL_WINEPREFIX" \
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
