#!/usr/bin/env bash
# Screenshots of the plug-in window as a user sees it, at the scales 0.5, 1
# and 2, each once with its main menu open, and one of a knob that the unit
# holds under manual override, with its lamp lit. Into build/editor-screenshots/:
#
#   panel-0.5.png  panel-1.png  panel-2.png   the front panel
#   menu-0.5.png   menu-1.png   menu-2.png     the same with the main menu open
#   preset-menu-0.5.png ... preset-menu-2.png  and with the preset list open
#   scale-menu-0.5.png ... scale-menu-2.png    and with the window size menu
#                                              (a right-click on the plate)
#   override-lamp.png                          "Threshold", held on the unit
#                                              by hand, at scale 1
#   readout-0.5.png ... readout-2.png          "Low Freq" moved by keys, with
#                                              its focus ring, and the mouse
#                                              resting on "Hi Boost", showing
#                                              its read-out
#
# The standalone program runs beside the simulated unit on a private two-host
# network, as scripts/run.sh does (network namespaces joined by a veth pair;
# needs root or sudo), on a private Xvfb wide enough for scale 2. Each scale
# is the one stored in the editor settings of a fresh, private settings
# folder. The unit holds "Threshold" (knob array position 2) under override
# all along. Logs: build/logs/editor-screenshots-*.log.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/xvfb.sh"
source "$root/scripts/lib/steps.sh"
source "$root/scripts/lib/sim-network.sh"

build="${ORVEL_LINUX_BUILD_DIR:-$root/build/linux}"
standalone="$build/OrvelRCv2_artefacts/Release/Standalone/OrvelRCv2"
simulator="$build/orvel-sim-unit"
out="$root/build/editor-screenshots"
unit_log="$orvel_logs_dir/editor-screenshots-unit.log"
program_log="$orvel_logs_dir/editor-screenshots-standalone.log"

source "$root/scripts/lib/panel-places.sh"
border=4 # the standalone window's frame around the plug-in window
# "Threshold": knob array position 2.
override_position=2
read -r -a override_knob <<<"$(orvel_knob_place Threshold)"

settings_root=$(mktemp -d)
pids=()

stop_program() {
    [[ -n "${program_pid:-}" ]] || return 0
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=
}

cleanup() {
    stop_program
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    orvel_network_down
    orvel_stop_xvfb
    rm -rf "$settings_root"
}

start_unit() {
    orvel_network_up "orvel-$$" || return
    local status=0
    orvel_start_unit "$simulator" "$unit_log" --http-port 80 --serial ORV-SHOTS --data-port 19000 --discovery --verbose \
        --knob 1=40 --knob 2=200 --knob 7=90 --knob 9=128 --override "$override_position" --meter 90 || status=$?
    pids+=("$orvel_unit_pid")
    return "$status"
}

# The editor's settings as an earlier resize left them; the program reads
# them from a folder of its own.
write_scale() {
    local scale=$1 folder="$settings_root/$1"
    mkdir -p "$folder/common/ORVELRC" "$folder/user" "$folder/home"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="scaleFactor" val="%s"/>\n</PROPERTIES>\n' \
        "$scale" >"$folder/common/ORVELRC/ORVELRC.settings"
}

start_program() {
    local folder="$settings_root/$1"
    "${orvel_as_root[@]}" ip netns exec "$orvel_host_ns" env DISPLAY="$DISPLAY" HOME="$folder/home" \
        XDG_CONFIG_HOME="$folder/user" XDG_CONFIG_DIRS="$folder/common" "$standalone" >>"$program_log" 2>&1 &
    program_pid=$!
}

# Waits until the program has bound the unit (its data stream asked for with
# /info) and shows the unit's values; then places the window at the top left.
wait_for_window() {
    local requests_before=$1
    window=$(timeout 30 xdotool search --sync --name '^OrvelRCv2$' | head -n 1)
    [[ -n "$window" ]] || return 1
    for _ in $(seq 1 300); do
        (($(grep -c 'GET /info' "$unit_log") > requests_before)) && break
        sleep 0.1
    done
    sleep 3
    xdotool windowmove --sync "$window" 0 0 2>/dev/null || xdotool windowmove "$window" 0 0
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    scale=$(awk -v w="$WIDTH" -v b="$border" -v d="$design_width" 'BEGIN { print (w - 2 * b) / d }')
    panel_top=$(awk -v h="$HEIGHT" -v b="$border" -v s="$scale" -v d="$design_height" 'BEGIN { printf "%d", h - b - d * s }')
}

# A part of the screen, given in the panel's design units, as a PNG.
shoot_design_area() {
    local file=$1 x=$2 y=$3 w=$4 h=$5 geometry
    geometry=$(awk -v s="$scale" -v b="$border" -v t="$panel_top" -v x="$x" -v y="$y" -v w="$w" -v h="$h" \
        'BEGIN { printf "%dx%d+%d+%d", w * s, h * s, b + x * s, t + y * s }')
    xwd -root | convert xwd:- -crop "$geometry" +repage "$file"
    echo "Screenshot: $(orvel_shown_path "$file")"
}

# A point given in design units, in screen pixels ("x y").
screen_point() {
    awk -v b="$border" -v s="$scale" -v t="$panel_top" -v x="$1" -v y="$2" \
        'BEGIN { printf "%d %d", b + x * s, t + y * s }'
}

# Tab from the first control (the preset bar's "Save") to "Low Freq", moves
# it two tenths up by keys, and rests the mouse on "Hi Boost": the focus ring
# and a read-out on screen at once.
shoot_readout() {
    local file=$1 x y
    read -r x y <<<"$(screen_point 2300 200)" # the plate's empty right end
    xdotool mousemove "$x" "$y" click 1
    sleep 0.5
    for _ in $(seq 1 8); do xdotool key Tab; done
    xdotool key Up Up
    read -r -a knob <<<"$(orvel_knob_place 'Hi Boost')"
    read -r x y <<<"$(screen_point $((knob[0] + knob[2] / 2)) $((knob[1] + knob[3] / 2)))"
    xdotool mousemove "$x" "$y"
    sleep 1.5
    shoot_design_area "$file" 560 0 900 310
    xdotool mousemove 5000 1500
}

# Clicks (with the button given, the left one by default) at a point given in
# design units, opening a menu, and takes the picture; the menu hangs below
# the window, so the picture reaches below it.
shoot_with_menu() {
    local file=$1 design_x=$2 design_y=$3 button=${4:-1} x y
    x=$(awk -v b="$border" -v s="$scale" -v d="$design_x" 'BEGIN { printf "%d", b + d * s }')
    y=$(awk -v t="$panel_top" -v s="$scale" -v d="$design_y" 'BEGIN { printf "%d", t + d * s }')
    xdotool mousemove "$x" "$y" click "$button"
    sleep 1.5
    xdotool mousemove 5000 1500
    sleep 0.5
    xwd -root | convert xwd:- -crop "$((WIDTH + 200))x$((HEIGHT + ${scale%.*} * 200 + 200))+0+0" +repage "$file"
    echo "Screenshot: $(orvel_shown_path "$file")"
    xdotool key Escape
}

shoot_scale() {
    local scale_name=$1 requests_before
    requests_before=$(grep -c 'GET /info' "$unit_log" || true)
    write_scale "$scale_name"
    start_program "$scale_name"
    wait_for_window "$requests_before" || {
        echo "The program's window did not show"
        return 1
    }
    shoot_design_area "$out/panel-$scale_name.png" 0 0 "$design_width" "$design_height"
    shoot_readout "$out/readout-$scale_name.png"
    [[ "$scale_name" != 1 ]] ||
        shoot_design_area "$out/override-lamp.png" $((override_knob[0] - 40)) $((override_knob[1] - 20)) \
            $((override_knob[2] + 80)) $((override_knob[3] + 30))
    # The menu button's centre.
    shoot_with_menu "$out/menu-$scale_name.png" "$(awk -v x="${menu_button[0]}" -v w="${menu_button[2]}" 'BEGIN { print x + w / 2 }')" \
        "$(awk -v y="${menu_button[1]}" -v h="${menu_button[3]}" 'BEGIN { print y + h / 2 }')"
    # The preset list: (720, 8, 942, 34) in the bar at (80, 0).
    shoot_with_menu "$out/preset-menu-$scale_name.png" 1271 25
    # The plate right of the meter, below the address: nothing but plate.
    shoot_with_menu "$out/scale-menu-$scale_name.png" 2200 380 3
    stop_program
}

echo "Screenshots of the editor at scales 0.5, 1 and 2; logs in $(orvel_shown_path "$orvel_logs_dir")/"
orvel_step "Installing packages" install "$root/scripts/install-dependencies.sh"
orvel_step "Building the program" build-shots "$root/scripts/build-linux.sh" --target OrvelRCv2_Standalone orvel-sim-unit
# Scale 2 is 4930 pixels wide: the screen leaves room for it and its frame.
trap cleanup EXIT
ORVEL_XVFB_SCREEN=5200x1600x24 orvel_start_xvfb
mkdir -p "$out"
: >"$program_log"
orvel_step "Starting the unit" editor-screenshots-start start_unit

for scale_name in 0.5 1 2; do
    shoot_scale "$scale_name"
done
