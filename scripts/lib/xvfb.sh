# Sourced by the scripts: gives the session a display, starting a private
# Xvfb when there is none, and stops it again when the script exits.
#
#   ORVEL_XVFB_SCREEN=5120x1600x24 orvel_start_xvfb
#       With a screen size, always starts a private Xvfb of that size, for
#       pictures that need a screen of a known size.

orvel_start_xvfb() {
    local screen=${ORVEL_XVFB_SCREEN:-}
    if [[ -z "$screen" && -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    screen=${screen:-2560x1440x24}

    local number
    for number in $(seq 91 140); do
        if [[ ! -e "/tmp/.X11-unix/X${number}" && ! -e "/tmp/.X${number}-lock" ]]; then
            Xvfb ":${number}" -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
            ORVEL_XVFB_PID=$!
            export DISPLAY=":${number}"
            trap 'kill "${ORVEL_XVFB_PID}" 2>/dev/null || true' EXIT
            local tries
            for tries in $(seq 1 50); do
                xdpyinfo >/dev/null 2>&1 && return 0
                sleep 0.1
            done
        fi
    done

    echo "Could not start Xvfb" >&2
    return 1
}
