# shellcheck shell=bash
# Sourced by the scripts: runs a command's steps with one progress line each
# on the terminal, the step's whole output in a log file under build/logs,
# and, when a step fails, the few lines of its log that say why.
#
#   orvel_step NAME LOG COMMAND [ARGUMENT...]
#       Runs COMMAND (a program or a shell function) with its output in
#       build/logs/LOG.log and returns its exit status. The tests of CTest's
#       summary in that log, passed, skipped and failed, are added to the
#       tally; a step that fails without failed tests of its own counts as one
#       failed test. COMMAND runs where set -e does not reach: a shell
#       function must return its own failures (a script of its own keeps its
#       set -e).
#   orvel_ctest BUILD_DIR [CTEST_ARGUMENT...]
#       A step command: runs one build folder's CTest suite. A test that
#       skips fails the suite: CI gives the tests what they need (a display,
#       network namespaces, Wine). The tests left out on the build's platform
#       are listed, each with its reason, in BUILD_DIR/orvel-left-out-tests.txt
#       (cmake/OrvelLeftOutTests.cmake) and printed.
#   orvel_summary
#       Prints the tests passed, skipped and failed over every step; returns
#       non-zero when any step failed.

orvel_logs_dir="${ORVEL_LOGS_DIR:-$root/build/logs}"
orvel_tests_passed=0
orvel_tests_skipped=0
orvel_tests_failed=0
orvel_steps_failed=0

orvel_duration() {
    local seconds=$1
    if ((seconds < 60)); then
        echo "${seconds} s"
    else
        echo "$((seconds / 60)) min $((seconds % 60)) s"
    fi
}

# A path as the user typed from here: relative when under the current folder.
orvel_shown_path() {
    local path=$1
    [[ "$path" == "$PWD"/* ]] && path=${path#"$PWD"/}
    echo "$path"
}

orvel_ctest_summary_line() {
    grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1
}

# The tests CTest did not run (skipped, disabled), from its list after the
# summary: CTest counts them among the passed ones.
orvel_ctest_not_run() {
    sed -n '/^The following tests did not run:/,/^$/p' "$1" | grep -E '^\s+[0-9]+ - ' | sed -E 's/^\s+//'
}

# "passed skipped failed" of the last CTest summary in a log, or nothing.
orvel_ctest_counts() {
    local log=$1 summary failed total skipped
    summary=$(orvel_ctest_summary_line "$log") || true
    [[ -n "$summary" ]] || return 0
    read -r failed total < <(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' <<<"$summary")
    skipped=$(orvel_ctest_not_run "$log" | wc -l)
    echo "$((total - failed - skipped)) $skipped $failed"
}

# The lines of a failed step's log that say why, at most a dozen, shortened.
orvel_failure_reason() {
    local log=$1 reason
    if grep -qE '^(clang-format|shellcheck): ' "$log"; then
        # The style checks name each file that fails, then count them.
        reason=$(grep -E '^(clang-format|shellcheck): ' "$log" | head -n 10
            grep -E '^[0-9]+ of [0-9]+ files fail ' "$log")
    elif grep -q '^The following tests FAILED:' "$log"; then
        # The first failed check of a test, then the failed tests by name.
        reason=$(grep -m 1 -A 3 -E '(: Failure|^Failure)$' "$log"
            sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' | sed -E 's/^\s+//' | head -n 6)
    elif grep -q '^Skipped tests fail the run' "$log"; then
        # The reason each gave, then the skipped tests by name.
        reason=$(grep -m 2 -A 1 ': Skipped$' "$log"
            orvel_ctest_not_run "$log" | head -n 6)
    else
        # Compiler, linker, CMake, ninja and apt say it in these words.
        reason=$(grep -E ': (fatal )?error|^CMake Error|undefined reference|^FAILED:|^ninja: build stopped|^E: ' "$log" |
            head -n 10)
    fi
    [[ -n "$reason" ]] || reason=$(tail -n 10 "$log")
    [[ -n "$reason" ]] || reason="(no output)"
    cut -c 1-200 <<<"$reason" | sed 's/^/    /'
}

orvel_step() {
    local name=$1 log="$orvel_logs_dir/$2.log"
    shift 2
    mkdir -p "$orvel_logs_dir"

    printf '%-28s' "$name"
    local started=$SECONDS status=0
    ORVEL_STEP_LOG=$log "$@" >"$log" 2>&1 </dev/null || status=$?
    local took
    took=$(orvel_duration $((SECONDS - started)))

    local counts suite_passed=0 suite_skipped=0 suite_failed=0 result
    counts=$(orvel_ctest_counts "$log")
    if [[ -n "$counts" ]]; then
        read -r suite_passed suite_skipped suite_failed <<<"$counts"
        orvel_tests_passed=$((orvel_tests_passed + suite_passed))
        orvel_tests_skipped=$((orvel_tests_skipped + suite_skipped))
        orvel_tests_failed=$((orvel_tests_failed + suite_failed))
        result="$suite_passed passed, $suite_skipped skipped, $suite_failed failed"
    fi

    if ((status == 0)); then
        echo "${result:-done} in $took ($(orvel_shown_path "$log"))"
        orvel_left_out_lines "$log"
        return 0
    fi

    orvel_steps_failed=$((orvel_steps_failed + 1))
    ((suite_failed > 0 || suite_skipped > 0)) || orvel_tests_failed=$((orvel_tests_failed + 1))
    echo "FAILED${result:+: $result} after $took"
    orvel_failure_reason "$log"
    echo "    Full log: $(orvel_shown_path "$log")"
    orvel_left_out_lines "$log"
    return "$status"
}

orvel_ctest() {
    local build=$1 status=0 skipped
    shift
    orvel_print_left_out_tests "$build"
    (cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@") || status=$?
    # A suite that found no tests says so but passes.
    [[ -n "$(orvel_ctest_summary_line "$ORVEL_STEP_LOG")" ]] || { echo "No CTest summary: no tests ran"; return 1; }
    skipped=$(orvel_ctest_not_run "$ORVEL_STEP_LOG")
    if [[ -n "$skipped" ]]; then
        echo "Skipped tests fail the run: CI has what they need (a display, network namespaces, Wine)."
        # CTest shows no output of a skipped test; its record of the run has it.
        grep -h -A 1 ': Skipped$' "$build/Testing/Temporary/LastTest.log" 2>/dev/null | head -n 20
        echo "A test that cannot run on this platform is left out in cmake/OrvelLeftOutTests.cmake, with its reason."
        return 1
    fi
    return "$status"
}

# The list of tests left out, as orvel_print_left_out_tests put it in a log.
orvel_left_out_lines() {
    sed -n '/^Left out on this platform/,/^[^ ]/p' "$1" | grep -E '^(Left out|    )' | sed 's/^/    /'
}

# The tests the build leaves out on its platform, each with its reason.
orvel_print_left_out_tests() {
    local list="$1/orvel-left-out-tests.txt"
    [[ -s "$list" ]] || return 0
    echo "Left out on this platform ($(grep -c . "$list")):"
    sed 's/^/    /' "$list"
}

orvel_summary() {
    local total=$((orvel_tests_passed + orvel_tests_skipped + orvel_tests_failed))
    echo "${orvel_tests_passed} tests passed, ${orvel_tests_skipped} skipped, ${orvel_tests_failed} failed out of ${total}"
    ((orvel_steps_failed == 0 && orvel_tests_failed == 0 && orvel_tests_skipped == 0 && total > 0))
}
