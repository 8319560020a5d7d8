#!/usr/bin/env bash
# The main job: builds the standalone program and the simulated unit, and runs
# them on a private two-host network, as on a studio LAN: the unit at
# 10.77.0.2 answers the discovery probe and streams its data, the standalone
# program at 10.77.0.1 finds it, binds it and follows it both ways (the unit's
# "Hi Boost" knob is being turned by hand all the time; every knob moved in the
# program shows up as a request in the unit's output). Both hosts
# are network namespaces joined by a veth pair, so nothing reaches any other
# network (needs root or sudo).
#
#   scripts/run.sh                    runs until the window is closed
#   ORVEL_RUN_SECONDS=20 scripts/run.sh
#                                     stops after 20 s and leaves a screenshot
#                                     in build/run-screenshot.png
#   ORVEL_RUN_SECONDS=20 ORVEL_RUN_MENU_SCREENSHOTS=1 scripts/run.sh
#                                     also opens the main menu and the about
#                                     window: build/menu-screenshot.png and
#                                     build/about-screenshot.png
#
# Without a display it starts a private Xvfb: the window is then seen through
# screenshots (ORVEL_RUN_SECONDS, or `xwd -root -display <DISPLAY> | convert
# xwd:- shot.png` from another shell, with the DISPLAY it prints).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/xvfb.sh"

"$root/scripts/install-dependencies.sh"
"$root/scripts/build-linux.sh"

build="$root/build/linux"
standalone="$build/OrvelRCv2_artefacts/Release/Standalone/OrvelRCv2"
simulator="$build/orvel-sim-unit"

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)

host_ns="orvel-demo-host-$$"
unit_ns="orvel-demo-unit-$$"
pids=()

cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    "${as_root[@]}" ip netns del "$host_ns" 2>/dev/null || true
    "${as_root[@]}" ip netns del "$unit_ns" 2>/dev/null || true
    [[ -z "${ORVEL_XVFB_PID:-}" ]] || kill "$ORVEL_XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

in_ns() { local ns=$1; shift; "${as_root[@]}" ip netns exec "$ns" "$@"; }

"${as_root[@]}" ip netns add "$host_ns"
"${as_root[@]}" ip netns add "$unit_ns"
"${as_root[@]}" ip link add orvel-demo0 netns "$host_ns" type veth peer name orvel-demo1 netns "$unit_ns"
in_ns "$host_ns" ip addr add 10.77.0.1/24 broadcast 10.77.0.255 dev orvel-demo0
in_ns "$unit_ns" ip addr add 10.77.0.2/24 broadcast 10.77.0.255 dev orvel-demo1
for ns in "$host_ns" "$unit_ns"; do in_ns "$ns" ip link set lo up; done
in_ns "$host_ns" ip link set orvel-demo0 up
in_ns "$unit_ns" ip link set orvel-demo1 up

in_ns "$unit_ns" "$simulator" --address 10.77.0.2 --http-port 80 --serial ORV-DEMO01 \
    --data-port 19000 --discovery --verbose --turn 7 --knob 1=40 --knob 2=200 --knob 9=128 --meter 90 &
pids+=($!)

orvel_start_xvfb
trap cleanup EXIT
echo "Simulated unit ORV-DEMO01 at 10.77.0.2; standalone at 10.77.0.1 on display $DISPLAY"

# The standalone keeps the display's socket file, which works across namespaces.
run_standalone() { in_ns "$host_ns" env DISPLAY="$DISPLAY" HOME="$HOME" "$standalone"; }

if [[ -n "${ORVEL_RUN_SECONDS:-}" ]]; then
    run_standalone &
    pids+=($!)
    sleep "$ORVEL_RUN_SECONDS"
    xwd -root -display "$DISPLAY" | convert xwd:- "$root/build/run-screenshot.png" || true
    echo "Screenshot: $root/build/run-screenshot.png"
    [[ -z "${ORVEL_RUN_MENU_SCREENSHOTS:-}" ]] || "$root/scripts/lib/menu-screenshots.sh" "$root/build"
else
    run_standalone
fi
