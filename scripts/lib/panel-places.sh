# shellcheck shell=bash
# Sourced by the screenshot scripts: reads the front panel's places from the
# header that the editor and the picture generator are built from, so that
# the scripts click and crop where the program draws. Sets:
#   design_width, design_height   the panel's design size
#   menu_button                   the menu button's rectangle (x y width height)
# and offers
#   orvel_knob_place NAME         prints a knob's rectangle (x y width height)

orvel_panel_places="$(dirname "${BASH_SOURCE[0]}")/../../source/core/FrontPanelPlaces.h"

orvel_panel_constant() {
    sed -n "s/^constexpr int $1 = \([0-9]*\);\$/\1/p" "$orvel_panel_places"
}

# The four numbers of a rectangle written as "{ x, y, width, height }" on the
# line that the pattern picks.
orvel_panel_rect() {
    sed -n "/$1/s/.*{ \([0-9]*\), \([0-9]*\), \([0-9]*\), \([0-9]*\) }.*/\1 \2 \3 \4/p" "$orvel_panel_places"
}

orvel_knob_place() {
    orvel_panel_rect "\"$1\""
}

design_width=$(orvel_panel_constant designWidth)
design_height=$(orvel_panel_constant designHeight)
read -r -a menu_button <<<"$(orvel_panel_rect '^constexpr Rect menuButton')"
if [[ -z $design_width || -z $design_height || ${#menu_button[@]} -ne 4 ]]; then
    echo "No design size or menu button in $orvel_panel_places" >&2
    return 1
fi
