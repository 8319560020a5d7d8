#!/usr/bin/env bash
# Runs every benchmark of a build once, in a quick mode (the benchmarks that
# repeat until a time is up stop after 50 ms), in the network namespaces they
# need: each prints its figures here, and the table of them goes to
# BUILD_DIR/benchmarks.txt for the end of the test command's output. A
# benchmark that cannot run (an error, a set-up it did not get) fails; a slow
# one does not: a loaded machine must not fail the run.
#
# usage: benchmarks.sh BUILD_DIR        (needs root for the namespaces, and a display)
set -euo pipefail

build=$1
program="$build/OrvelBenchmarks"
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
results=$(mktemp -d)
trap 'rm -rf "$results"' EXIT

[[ -x "$program" ]] || { echo "No benchmark program: $program"; exit 1; }

quick=(--benchmark_min_time=0.05 --benchmark_counters_tabular=false --benchmark_color=false)

# The one that needs a unit that drops every packet: 10.79.0.9 behind a veth
# pair that leads nowhere (bench/ConnectionBenchmarks.cpp). The others need a
# namespace with loopback only: an editor searches by broadcast.
unshare -n sh -c 'ip link set lo up && ip link add v0 type veth peer name v1 &&
    ip addr add 10.79.0.1/24 dev v0 && ip link set v0 up && ip link set v1 up &&
    ip neigh add 10.79.0.9 lladdr 02:00:00:00:00:09 dev v0 && exec "$@"' sh \
    "$program" "${quick[@]}" --benchmark_filter=Destruction | tee "$results/silent-unit.txt"
"$here/private-network.sh" "$program" "${quick[@]}" --benchmark_filter=-Destruction | tee "$results/loopback.txt"

# One line per benchmark, as the program printed it: its name, the time of
# one iteration, and its own figures (counters) or the error that stopped it.
table="$build/benchmarks.txt"
cat "$results/silent-unit.txt" "$results/loopback.txt" |
    grep -E '^[A-Za-z_][^ ]* +([0-9.]+ (ns|us|ms|s) |ERROR OCCURRED)' | sed -E 's/  +/  /g' >"$table"

echo
echo "Benchmarks (quick mode, one run each):"
cat "$table"
if grep -q 'ERROR OCCURRED' "$table"; then
    echo "A benchmark could not run."
    exit 1
fi
[[ -s "$table" ]] || { echo "No benchmark ran."; exit 1; }
