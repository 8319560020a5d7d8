#!/usr/bin/env bash
# Runs one fuzz program the way CTest does: first every committed reproducer
# once, as a regression input, then fuzzing for a fixed time from the committed
# seed corpus (what it finds is kept in the build folder, not in the sources).
# A crash, a hang or a sanitizer report ends it non-zero: while fuzzing, an
# input may take 25 s (generous for a loaded machine); a saved reproducer,
# small and known, a few seconds, so that one that regressed into a hang fails. Options after WORK_DIR are the program's
# own libFuzzer options; ORVEL_FUZZ_OPTIONS adds more to every program.
#
# The programs bind real ports, so each runs in a network namespace of its own
# with only loopback in it.
#
# usage: fuzz-target.sh PROGRAM FUZZ_DIR NAME SECONDS WORK_DIR [OPTION...]
set -euo pipefail

if [[ "${ORVEL_FUZZ_IN_NAMESPACE:-}" != 1 ]]; then
    exec unshare -n env ORVEL_FUZZ_IN_NAMESPACE=1 "$0" "$@"
fi

program=$1 fuzz_dir=$2 name=$3 seconds=$4 work=$5
shift 5
ip link set lo up

export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

corpus="$work/$name"
mkdir -p "$corpus" "$work/artifacts"
read -ra extra_options <<<"${ORVEL_FUZZ_OPTIONS:-}"
options=(-rss_limit_mb=4096 "-artifact_prefix=$work/artifacts/$name-" "$@" "${extra_options[@]}")
[[ -f "$fuzz_dir/dictionaries/$name.dict" ]] && options+=("-dict=$fuzz_dir/dictionaries/$name.dict")

shopt -s nullglob
reproducers=("$fuzz_dir/regressions/$name"/*)
if ((${#reproducers[@]} > 0)); then
    echo "== $name: ${#reproducers[@]} reproducers"
    "$program" -timeout=5 "${options[@]}" "${reproducers[@]}"
fi

echo "== $name: fuzzing for ${seconds} s"
"$program" -timeout=25 "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "$fuzz_dir/corpus/$name"
