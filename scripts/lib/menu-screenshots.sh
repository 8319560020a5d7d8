#!/usr/bin/env bash
# Opens the standalone program's main menu and its about window the way a user
# does (a click on the menu button, then the keyboard) and takes a screenshot
# of each:
#   <folder>/menu-screenshot.png    the menu, with the found units listed
#   <folder>/about-screenshot.png   the about window
# Needs the program's window on $DISPLAY (scripts/run.sh puts it there).
#
#   menu-screenshots.sh <folder>
set -euo pipefail

folder=$1
# shellcheck source=scripts/lib/panel-places.sh
source "$(dirname "${BASH_SOURCE[0]}")/panel-places.sh"
border=4 # the standalone window's frame around the plug-in window

window=$(xdotool search --sync --name '^OrvelRCv2$' | head -n 1)
# Without a window manager the window may sit partly off the screen.
xdotool windowmove --sync "$window" 0 0 || xdotool windowmove "$window" 0 0

# The plug-in window fills the frame's width at the stored scale, below the
# title and notice bars.
eval "$(xdotool getwindowgeometry --shell "$window")"
scale=$(awk -v w="$WIDTH" -v b="$border" -v d="$design_width" 'BEGIN { print (w - 2 * b) / d }')
top=$(awk -v h="$HEIGHT" -v b="$border" -v s="$scale" -v d="$design_height" 'BEGIN { printf "%d", h - b - d * s }')
# The menu button's centre.
button_x=$(awk -v b="$border" -v s="$scale" -v x="${menu_button[0]}" -v w="${menu_button[2]}" 'BEGIN { printf "%d", b + (x + w / 2) * s }')
button_y=$(awk -v t="$top" -v s="$scale" -v y="${menu_button[1]}" -v h="${menu_button[3]}" 'BEGIN { printf "%d", t + (y + h / 2) * s }')

shoot() { sleep 1; xwd -root | convert xwd:- "$1"; echo "Screenshot: $1"; }
open_menu() { xdotool mousemove "$button_x" "$button_y" click 1; sleep 1; xdotool mousemove 1590 890; }

# "Change Device" is the fourth entry; its list opens to the right.
open_menu
xdotool key Down Down Down Down Right
shoot "$folder/menu-screenshot.png"
xdotool key Escape Escape

# "About Us" is the fifth.
open_menu
xdotool key Down Down Down Down Down Return
shoot "$folder/about-screenshot.png"
