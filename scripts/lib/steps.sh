# shellcheck shell=bash
# Sourced by the scripts: runs a command's steps with one progress line each
# on the terminal, the step's whole output in a log file under build/logs,
# and, when a step fails, the few lines of its log that say why.
#
#   orvel_step NAME LOG COMMAND [ARGUMENT...]
#       Runs COMMAND (a program or a shell function) with its output in
#       build/logs/LOG.log and returns its exit status. A CTest summary line
#       in that log is added to the tally; a step that fails without failed
#       tests of its own counts as one failed test. COMMAND runs where
#       set -e does not reach: a shell function must return its own failures
#       (a script of its own keeps its set -e).
#   orvel_ctest BUILD_DIR [CTEST_ARGUMENT...]
#       A step command: runs one build folder's CTest suite.
#   orvel_summary
#       Prints CTest's summary line over every step's tests; returns non-zero
#       when any step failed.

orvel_logs_dir="${ORVEL_LOGS_DIR:-$root/build/logs}"
orvel_tests_passed=0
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

    local summary suite_failed=0 suite_total=0 result
    summary=$(orvel_ctest_summary_line "$log") || true
    if [[ -n "$summary" ]]; then
        read -r suite_failed suite_total < <(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' <<<"$summary")
        orvel_tests_failed=$((orvel_tests_failed + suite_failed))
        orvel_tests_passed=$((orvel_tests_passed + suite_total - suite_failed))
    fi

    if ((status == 0)); then
        result="done"
        [[ -z "$summary" ]] || result="$suite_total tests passed"
        echo "$result in $took ($(orvel_shown_path "$log"))"
        return 0
    fi

    orvel_steps_failed=$((orvel_steps_failed + 1))
    ((suite_failed > 0)) || orvel_tests_failed=$((orvel_tests_failed + 1))
    result="FAILED"
    ((suite_failed == 0)) || result="FAILED: $suite_failed of $suite_total tests"
    echo "$result after $took"
    orvel_failure_reason "$log"
    echo "    Full log: $(orvel_shown_path "$log")"
    return "$status"
}

orvel_ctest() {
    local build=$1
    shift
    (cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600 "$@") || return
    # A suite that found no tests says so but passes.
    [[ -n "$(orvel_ctest_summary_line "$ORVEL_STEP_LOG")" ]] || { echo "No CTest summary: no tests ran"; return 1; }
}

orvel_summary() {
    local total=$((orvel_tests_passed + orvel_tests_failed)) percent
    percent=$((total > 0 ? (orvel_tests_passed * 100 + total / 2) / total : 0))
    ((orvel_tests_failed > 0 && percent > 99)) && percent=99
    echo "${percent}% tests passed, ${orvel_tests_failed} tests failed out of ${total}"
    ((orvel_steps_failed == 0 && orvel_tests_failed == 0 && total > 0))
}
