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

quick=(--benchmark_min_time=0.05 --benchmark_counters_tabular=true --benchmark_out_format=csv)

# The one that needs a unit that drops every packet: 10.79.0.9 behind a veth
# pair that leads nowhere (bench/ConnectionBenchmarks.cpp). The others need a
# namespace with loopback only: an editor searches by broadcast.
unshare -n sh -c 'ip link set lo up && ip link add v0 type veth peer name v1 &&
    ip addr add 10.79.0.1/24 dev v0 && ip link set v0 up && ip link set v1 up &&
    ip neigh add 10.79.0.9 lladdr 02:00:00:00:00:09 dev v0 && exec "$@"' sh \
    "$program" "${quick[@]}" --benchmark_filter=Destruction --benchmark_out="$results/silent-unit.csv"
"$here/private-network.sh" "$program" "${quick[@]}" --benchmark_filter=-Destruction \
    --benchmark_out="$results/loopback.csv"

# One line per benchmark: its name, the time of one iteration and, for the
# benchmarks that report them, their own figures (counters).
table="$build/benchmarks.txt"
awk -F, '
    /^name,/ { for (i = 1; i <= NF; ++i) column[$i] = i; header = $0; next }
    /^"/ {
        name = $column["name"]; gsub(/"/, "", name)
        line = sprintf("%-60s %12.3f %s", name, $column["real_time"], $column["time_unit"])
        if ("error_occurred" in column && $column["error_occurred"] == "true") {
            failed = 1
            line = line "  ERROR: " $column["error_message"]
        }
        split(header, names, ",")
        for (i = column["error_message"] + 1; i <= NF; ++i)
            if ($i != "") { counter = names[i]; gsub(/"/, "", counter); line = line sprintf("  %s=%g", counter, $i) }
        print line
    }
    END { exit failed }
' "$results/silent-unit.csv" "$results/loopback.csv" >"$table" || status=$?

echo
echo "Benchmarks (quick mode, one run each):"
cat "$table"
exit "${status:-0}"
