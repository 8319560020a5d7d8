#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only loopback, up:
# the tests that open an editor (which searches the network) or bind a unit
# run there, never on the computer's real network. Needs root.
#
#   private-network.sh COMMAND [ARGUMENT...]
set -euo pipefail

if [[ "${ORVEL_IN_PRIVATE_NETWORK:-}" != 1 ]]; then
    exec unshare -n env ORVEL_IN_PRIVATE_NETWORK=1 "$0" "$@"
fi
ip link set lo up
exec "$@"
