#!/usr/bin/env bash
# Runs a cross-built Windows test program under Wine beside simulated units
# on a link of their own: the program in one network namespace (10.77.0.1),
# the units as Linux programs in another (10.77.0.2 and 10.77.0.3), joined by
# veth, so that the program's sockets and interface list are Wine's real
# Windows Sockets and IP Helper calls on a real interface. Needs root.
#   wine-netns-run.sh [--loopback-senders] SIM_UNIT KEEPER PROGRAM [ARGUMENTS...]
# SIM_UNIT is the Linux orvel-sim-unit, KEEPER the cross-built
# orvel-wine-session. --loopback-senders lets the program's own sockets send
# from 127.0.0.2 and 127.0.0.3 to 127.0.0.1, for tests whose units run inside
# the program (see loopback_senders below). The Wine prefix is ORVEL_WINEPREFIX's: Wine's server
# answers for the namespace it started in, so the prefix's session is opened
# inside the program's namespace and closed when the program ends.
#
# The program starts and stops units through files in the folder named by
# ORVEL_UNIT_CONTROL (in Windows form): it writes N.request holding "start NAME OPTION..." or
# "stop NAME"; this script answers with N.done holding "ok" or "failed".
# A unit's output (its request log, with --verbose) is NAME.log there.
set -euo pipefail

usage='usage: wine-netns-run.sh [--loopback-senders] SIM_UNIT KEEPER PROGRAM [ARGUMENTS...]'
here=$(cd "$(dirname "$0")" && pwd)

# Wine binds a UDP socket that asks for one address to every address of that
# address's interface instead, and on loopback that sends from 127.0.0.1. Here
# 127.0.0.2 and 127.0.0.3 each have an interface of their own, one end of a
# veth pair whose other end is in the same namespace: a datagram to 127.0.0.1
# leaves by its sender's interface, comes back in by the other end and keeps
# its source address. The kernel takes it once it accepts local and loopback
# addresses arriving from outside.
loopback_senders() {
    local n end setting
    for setting in accept_local=1 route_localnet=1 rp_filter=0; do
        sysctl -qw "net.ipv4.conf.all.$setting" "net.ipv4.conf.default.$setting"
    done
    for n in 2 3; do
        ip link add "snd$n" type veth peer name "ret$n"
        for end in "snd$n" "ret$n"; do
            for setting in accept_local=1 route_localnet=1 rp_filter=0; do
                sysctl -qw "net.ipv4.conf.$end.$setting"
            done
            ip link set "$end" up
        done
        ip addr add "127.0.0.$n/32" dev "snd$n"
        ip neigh add 127.0.0.1 lladdr "$(cat "/sys/class/net/ret$n/address")" dev "snd$n"
        ip route add 127.0.0.1/32 dev "snd$n" table "10$n"
        ip rule add from "127.0.0.$n" oif "snd$n" table "10$n" pref 10
    done
}

# Inside the program's namespace: a display and a Wine session of its own.
if [[ "${1:-}" == --inside ]]; then
    shift
    keeper=$1
    shift
    if [[ -z "${DISPLAY:-}" ]] || ! xdpyinfo >/dev/null 2>&1; then
        exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp -noreset" "$0" --inside "$keeper" "$@"
    fi
    [[ -z "${ORVEL_LOOPBACK_SENDERS:-}" ]] || loopback_senders
    "$here/windows-wine-run.sh" --open-session "$keeper"
    status=0
    "$here/windows-wine-run.sh" "$@" || status=$?
    WINEPREFIX=$ORVEL_WINEPREFIX wineserver -k 2>/dev/null || true
    WINEPREFIX=$ORVEL_WINEPREFIX wineserver -w
    exit "$status"
fi

loopback=
if [[ "${1:-}" == --loopback-senders ]]; then
    loopback=1
    shift
fi
simulator=${1:?$usage}
keeper=${2:?$usage}
[[ -n "${3:-}" ]] || { echo "$usage" >&2; exit 2; }
shift 2
[[ -n "${ORVEL_WINEPREFIX:-}" ]] || { echo "ORVEL_WINEPREFIX must name the prefix for the namespace" >&2; exit 2; }
[[ -x "$simulator" ]] || { echo "no Linux simulated unit at $simulator (build the Linux suite first)" >&2; exit 2; }

# shellcheck source=scripts/lib/sim-network.sh
source "$here/sim-network.sh"

control=$(mktemp -d /tmp/orvel-unit-control.XXXXXX)
chmod 755 "$control"
declare -A unit_pids=()
control_pid=

cleanup() {
    [[ -z "$control_pid" ]] || kill "$control_pid" 2>/dev/null || true
    orvel_network_down
    rm -rf "$control"
}
trap cleanup EXIT

start_unit() {
    local name=$1 log="$control/$1.log" i
    shift
    : >"$log"
    "${orvel_as_root[@]}" ip netns exec "$orvel_unit_ns" "$simulator" --verbose "$@" >>"$log" 2>&1 &
    unit_pids[$name]=$!
    for ((i = 0; i < 100; i++)); do
        grep -q '^Simulated unit' "$log" && return 0
        kill -0 "${unit_pids[$name]}" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

stop_unit() {
    local pid=${unit_pids[$1]:-}
    [[ -n "$pid" ]] || return 1
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    unset "unit_pids[$1]"
}

# Requests come one at a time, in the order of their numbers.
serve_requests() {
    local request verb name answer
    local -a words
    while true; do
        for request in "$control"/*.request; do
            [[ -e "$request" ]] || continue
            read -ra words <"$request"
            verb=${words[0]:-}
            name=${words[1]:-}
            answer=failed
            case "$verb" in
                start) start_unit "$name" "${words[@]:2}" && answer=ok ;;
                stop) stop_unit "$name" && answer=ok ;;
            esac
            echo "$answer" >"${request%.request}.tmp"
            mv "${request%.request}.tmp" "${request%.request}.done"
            rm -f "$request"
        done
        sleep 0.02
    done
}

name="ow$$"
orvel_network_up "$name" || { echo "could not build the namespaces and veth link" >&2; exit 1; }
# A second unit address, and addresses that lead nowhere: the unit side does
# not forward, so what is sent there is dropped without an answer.
orvel_in_ns "$orvel_unit_ns" ip addr add 10.77.0.3/24 broadcast 10.77.0.255 dev "${name}1"
orvel_in_ns "$orvel_host_ns" ip route add 10.78.0.0/24 via 10.77.0.2

serve_requests &
control_pid=$!

# Wine shows the Linux root as drive Z:.
windows_control="Z:${control//\//\\}"
orvel_in_ns "$orvel_host_ns" env ORVEL_UNIT_CONTROL="$windows_control" ORVEL_LOOPBACK_SENDERS="$loopback" "$0" --inside "$keeper" "$@"
