# shellcheck shell=bash
# Sourced by the scripts: gives the session a display, starting a private
# Xvfb when there is none. It sets no trap: the caller stops the Xvfb in its
# own exit handler.
#
#   orvel_start_xvfb
#       Uses $DISPLAY when it answers; otherwise starts a private Xvfb,
#       exports DISPLAY and sets ORVEL_XVFB_PID.
#   ORVEL_XVFB_SCREEN=5120x1600x24 orvel_start_xvfb
#       With a screen size, always starts a private Xvfb of that size, for
#       pictures that need a screen of a known size.
#   orvel_stop_xvfb
#       Stops the private Xvfb, if one was started; safe to call at any time.

orvel_start_xvfb() {
    local screen=${ORVEL_XVFB_SCREEN:-}
    if [[ -z "$screen" && -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    screen=${screen:-2560x1440x24}

    local number
    for number in $(seq 91 140); do
        if [[ ! -e "/tmp/.X11-unix/X${number}" && ! -e "/tmp/.X${number}-lock" ]]; then
            # -noreset: the probe below is its first client, and a server
            # that resets as it leaves never answers a client connecting then.
            Xvfb ":${number}" -screen 0 "$screen" -nolisten tcp -noreset >/dev/null 2>&1 &
            ORVEL_XVFB_PID=$!
            export DISPLAY=":${number}"
            for _ in $(seq 1 50); do
                xdpyinfo >/dev/null 2>&1 && return 0
                sleep 0.1
            done
            orvel_stop_xvfb
        fi
    done

    echo "Could not start Xvfb" >&2
    return 1
}

orvel_stop_xvfb() {
    [[ -n "${ORVEL_XVFB_PID:-}" ]] || return 0
    kill "$ORVEL_XVFB_PID" 2>/dev/null || true
    wait "$ORVEL_XVFB_PID" 2>/dev/null || true
    ORVEL_XVFB_PID=
}
