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
# Each start-up step prints one line and logs to build/logs; the unit's and the
# program's own output go to build/logs/sim-unit.log and standalone.log, and
# the unit's knob requests are shown as they arrive.
#
# Without a display it starts a private Xvfb: the window is then seen through
# screenshots (ORVEL_RUN_SECONDS, or `xwd -root -display <DISPLAY> | convert
# xwd:- shot.png` from another shell, with the DISPLAY it prints).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/xvfb.sh"
source "$root/scripts/lib/steps.sh"
source "$root/scripts/lib/sim-network.sh"

build="${ORVEL_LINUX_BUILD_DIR:-$root/build/linux}"
standalone="$build/OrvelRCv2_artefacts/Release/Standalone/OrvelRCv2"
simulator="$build/orvel-sim-unit"
unit_log="$orvel_logs_dir/sim-unit.log"
standalone_log="$orvel_logs_dir/standalone.log"
screenshot="$root/build/run-screenshot.png"

pids=()

cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    orvel_network_down
    orvel_stop_xvfb
}

start_unit() {
    orvel_network_up "orvel-$$" || return
    local status=0
    orvel_start_unit "$simulator" "$unit_log" --http-port 80 --serial ORV-DEMO01 --data-port 19000 --discovery --verbose \
        --turn 7 --knob 1=40 --knob 2=200 --knob 9=128 --meter 90 || status=$?
    pids+=("$orvel_unit_pid")
    return "$status"
}

# The standalone keeps the display's socket file, which works across namespaces.
start_standalone() {
    "${orvel_as_root[@]}" ip netns exec "$orvel_host_ns" env DISPLAY="$DISPLAY" HOME="$HOME" "$standalone" \
        >"$standalone_log" 2>&1 &
    pids+=($!)
}

# The requests the program sends as knobs move, live from the unit's log.
show_knob_requests() {
    tail -n +1 -f --pid=$$ "$unit_log" | grep --line-buffered -F '/knob?' &
    pids+=($!)
}

# The standalone program does not need the CLAP format, whose sources come
# from the shared third-party folder beside the clone or from the network
# (cmake/ClapJuceExtensions.cmake): without either the build leaves CLAP, and
# the tests, which need it, out.
clap_sources_can_be_had() {
    [[ -f "$root/../shared/third_party/clap-juce-extensions/CMakeLists.txt" ]] ||
        timeout 20 git ls-remote --exit-code https://github.com/free-audio/clap-juce-extensions.git HEAD >/dev/null 2>&1
}
build_options=(-DORVEL_BUILD_CLAP=ON)
if ! clap_sources_can_be_had; then
    echo "No CLAP sources (no ../shared/third_party, no network): building without the CLAP format and the tests"
    build_options=(-DORVEL_BUILD_CLAP=OFF -DORVEL_BUILD_TESTS=OFF -DORVEL_BUILD_BENCHMARKS=OFF)
fi

echo "Running OrvelRCv2 against a simulated unit; logs in $(orvel_shown_path "$orvel_logs_dir")/"
orvel_step "Installing packages" install "$root/scripts/install-dependencies.sh"
orvel_step "Building the program" build-run "$root/scripts/build-linux.sh" "${build_options[@]}" \
    --target OrvelRCv2_Standalone orvel-sim-unit
trap cleanup EXIT
orvel_start_xvfb
orvel_step "Starting the unit" start-unit start_unit

window="In the window"
[[ -z "${ORVEL_XVFB_PID:-}" ]] || window="In the window on $DISPLAY (a private Xvfb)"
echo "The simulated unit ORV-DEMO01 is at 10.77.0.2, on a private network (log: $(orvel_shown_path "$unit_log"))"
echo "$window: the unit's knobs (Low Boost 40, Threshold 200), \"Hi Boost\" turning by itself; knobs you move show below as /knob? requests"
if [[ -n "${ORVEL_RUN_SECONDS:-}" ]]; then
    echo "Stops after $ORVEL_RUN_SECONDS s with a screenshot in $(orvel_shown_path "$screenshot") (Ctrl+C stops it sooner)"
else
    echo "To stop: close the window or press Ctrl+C"
fi

show_knob_requests
start_standalone
standalone_pid=${pids[-1]}

if [[ -n "${ORVEL_RUN_SECONDS:-}" ]]; then
    sleep "$ORVEL_RUN_SECONDS"
    xwd -root -display "$DISPLAY" | convert xwd:- "$screenshot" || true
    [[ -z "${ORVEL_RUN_MENU_SCREENSHOTS:-}" ]] || "$root/scripts/lib/menu-screenshots.sh" "$root/build"
else
    wait "$standalone_pid" || true
fi
