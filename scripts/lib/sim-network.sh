# shellcheck shell=bash
# Sourced by the scripts that run the standalone program beside the simulated
# unit: a private two-host network, as on a studio LAN, that reaches no other
# network. Two network namespaces joined by a veth pair: the program's host at
# 10.77.0.1, the unit at 10.77.0.2 (needs root or sudo).
#
#   orvel_network_up NAME
#       Makes the namespaces NAME-host and NAME-unit (NAME short: it also
#       names the veth ends) and sets orvel_host_ns and orvel_unit_ns.
#   orvel_network_down
#       Ends every process still in them and deletes them again; safe to
#       call at any time.
#   orvel_in_ns NAMESPACE COMMAND [ARGUMENT...]
#       Runs COMMAND there. Not for what runs in the background: a function
#       run with & is a subshell, and its pid is not the program's, which
#       then outlives the script; start those with "${orvel_as_root[@]}" ip
#       netns exec instead.
#   orvel_start_unit SIMULATOR LOG [OPTION...]
#       Starts the simulated unit (the orvel-sim-unit program) at 10.77.0.2
#       with the given options (see its --help), its output in LOG, and
#       returns once it says where it listens; sets orvel_unit_pid.

orvel_as_root=()
[[ $(id -u) -eq 0 ]] || orvel_as_root=(sudo)

orvel_in_ns() {
    local ns=$1
    shift
    "${orvel_as_root[@]}" ip netns exec "$ns" "$@"
}

# Returns its own failures: set -e does not reach inside a step.
orvel_network_up() {
    local name=$1
    orvel_host_ns="$name-host"
    orvel_unit_ns="$name-unit"
    "${orvel_as_root[@]}" ip netns add "$orvel_host_ns" &&
        "${orvel_as_root[@]}" ip netns add "$orvel_unit_ns" &&
        "${orvel_as_root[@]}" ip link add "${name}0" netns "$orvel_host_ns" type veth peer name "${name}1" \
            netns "$orvel_unit_ns" &&
        orvel_in_ns "$orvel_host_ns" ip addr add 10.77.0.1/24 broadcast 10.77.0.255 dev "${name}0" &&
        orvel_in_ns "$orvel_unit_ns" ip addr add 10.77.0.2/24 broadcast 10.77.0.255 dev "${name}1" &&
        orvel_in_ns "$orvel_host_ns" ip link set lo up &&
        orvel_in_ns "$orvel_unit_ns" ip link set lo up &&
        orvel_in_ns "$orvel_host_ns" ip link set "${name}0" up &&
        orvel_in_ns "$orvel_unit_ns" ip link set "${name}1" up
}

# A namespace lives on, after its name is deleted, as long as any process is
# still in it; a backgrounded `ip netns exec` may run below a subshell or
# sudo, whose pid the script holds.
orvel_end_namespace_processes() {
    local ns=$1 signal tries left
    for signal in TERM KILL; do
        for tries in $(seq 1 50); do
            left=$("${orvel_as_root[@]}" ip netns pids "$ns" 2>/dev/null) || return 0
            [[ -n "$left" ]] || return 0
            ((tries > 1)) || xargs -r "${orvel_as_root[@]}" kill "-$signal" <<<"$left" 2>/dev/null || true
            sleep 0.1
        done
    done
}

orvel_network_down() {
    local ns
    for ns in "${orvel_host_ns:-}" "${orvel_unit_ns:-}"; do
        [[ -n "$ns" ]] || continue
        orvel_end_namespace_processes "$ns"
        "${orvel_as_root[@]}" ip netns del "$ns" 2>/dev/null || true
    done
}

# Ready once the unit says where it listens; a unit that cannot bind exits.
orvel_start_unit() {
    local simulator=$1 log=$2
    shift 2
    "${orvel_as_root[@]}" ip netns exec "$orvel_unit_ns" "$simulator" --address 10.77.0.2 "$@" >"$log" 2>&1 &
    orvel_unit_pid=$!
    for _ in $(seq 1 100); do
        grep -q '^Simulated unit' "$log" && return 0
        kill -0 "$orvel_unit_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$log"
    echo "The simulated unit did not start"
    return 1
}
