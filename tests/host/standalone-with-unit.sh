#!/usr/bin/env bash
# The standalone program beside a simulated unit on a private two-host network
# (scripts/lib/sim-network.sh), as a user starts it: it must find the unit by
# its discovery probe, bind it, turn its Hi Boost knob as the unit's hand
# turns it, and send the unit a knob that is moved in its window. Needs root
# and a display of its own (CTest runs it through scripts/lib/bare-xvfb.sh).
#
#   standalone-with-unit.sh BUILD_DIR
set -euo pipefail

build=$(cd "${1:?usage: standalone-with-unit.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
standalone="$build/OrvelRCv2_artefacts/Release/Standalone/OrvelRCv2"
simulator="$build/orvel-sim-unit"
source "$root/scripts/lib/sim-network.sh"
source "$root/scripts/lib/panel-places.sh"
border=4 # the standalone window's frame around the plug-in window

work=$(mktemp -d)
unit_log="$work/sim-unit.log"
standalone_log="$work/standalone.log"
standalone_pid=

fail() {
    echo "FAILED: $*"
    echo "--- the unit's log"
    cat "$unit_log" 2>/dev/null || true
    echo "--- the program's output"
    cat "$standalone_log" 2>/dev/null || true
    exit 1
}

cleanup() {
    [[ -z "$standalone_pid" ]] || kill "$standalone_pid" 2>/dev/null || true
    orvel_network_down
    rm -rf "$work"
}
trap cleanup EXIT

# Polls for up to $1 seconds until the command succeeds.
wait_until() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}

unit_got() { grep -Eq -- "$1" "$unit_log"; }

# The program's settings, presets and log live in the test's own folders.
start_standalone() {
    mkdir -p "$work/home"
    "${orvel_as_root[@]}" ip netns exec "$orvel_host_ns" env DISPLAY="$DISPLAY" HOME="$work/home" \
        XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \
        XDG_DOCUMENTS_DIR="$work/home/documents" "$standalone" >"$standalone_log" 2>&1 &
    standalone_pid=$!
}

# A knob's rectangle on screen, as "WIDTHxHEIGHT+X+Y", at the window's scale.
knob_on_screen() {
    local x y w h
    read -r x y w h <<<"$(orvel_knob_place "$1")"
    awk -v b="$border" -v s="$scale" -v t="$top" -v x="$x" -v y="$y" -v w="$w" -v h="$h" \
        'BEGIN { printf "%dx%d+%d+%d", w * s, h * s, b + x * s, t + y * s }'
}

shoot() { xwd -root | convert xwd:- "$1"; }

# How many pixels of a rectangle differ between two screenshots.
pixels_changed() {
    convert "$1" -crop "$3" +repage "$work/a.png"
    convert "$2" -crop "$3" +repage "$work/b.png"
    # compare exits 1 when the pictures differ; its count goes to stderr.
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 | cut -d' ' -f1 || true
}

orvel_network_up "orvs$$" || fail "no network namespaces (needs root)"
# Hi Boost (knob 7) turns all the time; the other knobs stand still.
orvel_start_unit "$simulator" "$unit_log" --http-port 80 --serial ORV-STAND1 --data-port 19000 --discovery \
    --verbose --turn 7 --knob 1=40 --knob 6=200 || fail "the unit did not start"
# The pointer rests in a corner the window never covers, from before the
# window shows: a knob under it shows a read-out of its value over its
# neighbours' pictures, and a window moved away under a still pointer is never
# told that the pointer left.
read -r screen_width screen_height <<<"$(xdotool getdisplaygeometry)"
xdotool mousemove --sync $((screen_width - 1)) $((screen_height - 1))
start_standalone

window=$(xdotool search --sync --name '^OrvelRCv2$' | head -n 1)
[[ -n "$window" ]] || fail "no window"
xdotool windowmove --sync "$window" 0 0 || xdotool windowmove "$window" 0 0

# Binding asks the unit what it is and where it streams.
wait_until 30 unit_got 'GET /info' || fail "the program never bound the unit"

eval "$(xdotool getwindowgeometry --shell "$window")"
scale=$(awk -v w="$WIDTH" -v b="$border" -v d="$design_width" 'BEGIN { print (w - 2 * b) / d }')
top=$(awk -v h="$HEIGHT" -v b="$border" -v s="$scale" -v d="$design_height" 'BEGIN { printf "%d", h - b - d * s }')
hi_boost=$(knob_on_screen "Hi Boost")
release=$(knob_on_screen "Release")

# The window settles first: the take-over moves every knob to the unit's
# value just after the bind, and a window scaled to fit the screen has its
# plate painted for its size just after its first paint.
settled() {
    shoot "$work/first.png"
    sleep 0.3
    shoot "$work/check.png"
    (($(pixels_changed "$work/first.png" "$work/check.png" "$release") == 0))
}
wait_until 20 settled || fail "the Release knob in the window never settled"

# The unit's hand moves Hi Boost by about 64 steps a second: over a second the
# knob drawn in the window turns, while Release, which the unit holds, stays.
follows() {
    shoot "$work/later.png"
    (($(pixels_changed "$work/first.png" "$work/later.png" "$hi_boost") > 50))
}
wait_until 20 follows || fail "the Hi Boost knob in the window never turned with the unit's"
changed=$(pixels_changed "$work/first.png" "$work/later.png" "$release")
((changed == 0)) || fail "Release changed by $changed pixels though the unit held it"

# The wheel over Release moves it in the program; the unit hears of it.
IFS='x+' read -r w h x y <<<"$release"
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click --repeat 5 --delay 50 4
wait_until 20 unit_got 'GET /knob\?([^ ]*/)?6/' || fail "moving Release in the window sent the unit nothing"

echo "The program bound ORV-STAND1, followed its Hi Boost knob and sent it Release"
