#!/usr/bin/env bash
# The test command: installs what is missing, checks the style of the C++
# sources (clang-format) and of the scripts (shellcheck), builds everything
# and runs the whole suite through CTest, first the Linux build, then the
# Windows cross build under Wine. Each step prints one line and logs to build/logs. A
# warning in our own code fails the build. The last line is CTest's summary
# over every suite; the exit status is non-zero when any step fails.
#
# A step is one line below: orvel_step "Name" log-name COMMAND [ARGUMENT...]
# (see scripts/lib/steps.sh). Its CTest summary, if it prints one, counts in
# the last line; a step that fails otherwise counts as one failed test.
#
# No -e: a failed step is reported and the steps that do not need it still
# run, so that the summary covers every suite that could run.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/xvfb.sh"
source "$root/scripts/lib/steps.sh"

linux_build="${ORVEL_LINUX_BUILD_DIR:-$root/build/linux}"
windows_build="${ORVEL_WINDOWS_BUILD_DIR:-$root/build/windows}"
asan_build="${ORVEL_ASAN_BUILD_DIR:-$root/build/asan}"
fuzz_build="${ORVEL_FUZZ_BUILD_DIR:-$root/build/fuzz}"

# ThreadSanitizer over the concurrency suites and the real-host tests, in a
# subshell because the script sets its own environment.
tsan_suite() {
    (source "$root/scripts/lib/tsan-suite.sh" && tsan=$(orvel_build_tsan_suite "${panel_art[@]}") && orvel_ctest "$tsan")
}

# The Wine prefix is made before CTest lists the tests through Wine. The
# tests share one Wine session, which a CTest fixture opens before them and
# closes after them (cmake/OrvelWineSession.cmake). A test that hangs fails
# after 300 s.
wine_suite() {
    "$root/scripts/lib/windows-wine-run.sh" --make-prefix "$windows_build" &&
        orvel_ctest "$windows_build" --timeout 300
}

rm -f "$linux_build/benchmarks.txt"
echo "Testing OrvelRCv2: Linux, then Windows under Wine; logs in $(orvel_shown_path "$orvel_logs_dir")/"
orvel_step "Installing packages" install "$root/scripts/install-dependencies.sh" windows || {
    if [[ -s "$linux_build/benchmarks.txt" ]]; then
    echo "Benchmarks (quick mode; figures of a possibly loaded machine, not checked):"
    sed 's/^/    /' "$linux_build/benchmarks.txt"
fi
orvel_summary
    exit 1
}
orvel_step "Checking C++ format" check-format "$root/scripts/lib/check-style.sh" format
orvel_step "Checking scripts" check-scripts "$root/scripts/lib/check-style.sh" shell

# The display tests need this display: without it they would skip, and a
# skip fails the run anyway, but this says why at once.
trap orvel_stop_xvfb EXIT
orvel_step "Starting Xvfb" xvfb orvel_start_xvfb

# The run command may have configured the folder without CLAP and the tests.
orvel_step "Building Linux" build-linux "$root/scripts/build-linux.sh" -DORVEL_WARNINGS_AS_ERRORS=ON \
    -DORVEL_BUILD_CLAP=ON -DORVEL_BUILD_TESTS=ON -DORVEL_BUILD_BENCHMARKS=ON &&
    orvel_step "Testing Linux" test-linux orvel_ctest "$linux_build"

# The builds below run the Linux build's picture generator rather than build
# their own: an instrumented one draws the same pictures several times slower,
# and the cross build would compile one more with the host's compiler.
panel_art=()
panel_art_tool="$linux_build/panel-art-tool/orvel-panel-art"
[[ ! -x "$panel_art_tool" ]] || panel_art=(-DORVEL_PANEL_ART_TOOL="$panel_art_tool")

# Each benchmark once, quickly: it must run; its figures are for reading.
orvel_step "Benchmarks (quick)" benchmarks "$root/scripts/lib/benchmarks.sh" "$linux_build"

orvel_step "pluginval" pluginval "$root/scripts/lib/pluginval.sh" "$linux_build"

# The suite again under ASan and UBSan, then each fuzz program briefly.
if orvel_step "Building sanitizer builds" build-instrumented "$root/scripts/lib/build-instrumented.sh" "${panel_art[@]}"; then
    orvel_step "Testing with ASan and UBSan" test-asan orvel_ctest "$asan_build"
    orvel_step "Fuzzing" test-fuzz orvel_ctest "$fuzz_build"
fi

orvel_step "ThreadSanitizer suite" test-tsan tsan_suite

# The Wine namespace tests run the Linux build's simulated unit beside the
# Windows program.
orvel_step "Building Windows" build-windows "$root/scripts/build-windows.sh" -DORVEL_WARNINGS_AS_ERRORS=ON "${panel_art[@]}" \
    -DORVEL_LINUX_SIM_UNIT="$linux_build/orvel-sim-unit" &&
    orvel_step "Testing under Wine" test-windows wine_suite

if [[ -s "$linux_build/benchmarks.txt" ]]; then
    echo "Benchmarks (quick mode; figures of a possibly loaded machine, not checked):"
    sed 's/^/    /' "$linux_build/benchmarks.txt"
fi
orvel_summary
