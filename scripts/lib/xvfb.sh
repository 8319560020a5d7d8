# Sourced by the scripts: gives the session a display, starting a private
# Xvfb when there is none, and stops it again when the script exits.

orvel_start_xvfb() {
    if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
        return 0
    fi

    local number
    for number in $(seq 91 140); do
        if [[ ! -e "/tmp/.X11-unix/X${number}" && ! -e "/tmp/.X${number}-lock" ]]; then
            Xvfb ":${number}" -screen 0 2560x1440x24 -nolisten tcp >/dev/null 2>&1 &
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
