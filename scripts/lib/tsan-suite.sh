# shellcheck shell=bash
# Sourced by scripts/test.sh, in a subshell of its own: sets the environment
# for a ThreadSanitizer run and defines orvel_build_tsan_suite, which builds
# the concurrency suites (connection, sweeps, registry, UDP, knob sender, host
# state, thread lifetimes, the echo control with sends from several threads,
# the parameter path from the audio thread to the unit and back, the device
# data, restores while bound) and the real-host tests with the tsan preset
# into build/tsan (or ORVEL_TSAN_BUILD_DIR) and prints that folder, ready for
# CTest; its options (-D...) go to the configuration. Only the tests matched
# by GTEST_FILTER are listed and run there (the fuzz replay is built so that
# CTest finds every program it knows, and lists none of its cases); a
# ThreadSanitizer report fails the test in which it happened.

: "${root:?scripts/test.sh sets root to the repository}"
source "$root/scripts/lib/cmake-build.sh"

# The same filter picks the tests CTest lists from OrvelTests (at configure
# time) and, through the environment, the tests a whole program (the
# namespace suite, the real-host suite) runs at once.
orvel_tsan_tests="${ORVEL_TSAN_TESTS:-ConnectionState*:ConnectionTest*:OtherUnitTest*:DiscoverySweepTest*:InstanceRegistry*:UDPReceiver*:UdpStreamHub*:KnobBatchProcessor*:HostState*:ProcessorThreads*:WorkerPool*:MessageThreadCall*:*RealHost*:EchoControlTest*:ParameterChangeTest*:*ParameterPath*:Convergence*:DeviceDataTest*:RestoreWhileBound*}"
# Left out here: a test that times the message thread's turns, which the
# instrumentation slows several times over; it runs in the plain suite.
export GTEST_FILTER="$orvel_tsan_tests-ConnectionTest.NetworkWaitsForAUnitThatDropsEverythingLeaveTheMessageThreadFree"
# The randomised convergence test runs fewer rounds: each is several times
# slower under the instrumentation, and the rounds differ only in their seeds.
export ORVEL_CONVERGENCE_ROUNDS="${ORVEL_CONVERGENCE_ROUNDS:-3}"
export TSAN_OPTIONS="halt_on_error=0 exitcode=66 second_deadlock_stack=1"

orvel_build_tsan_suite() {
    local build="${ORVEL_TSAN_BUILD_DIR:-$root/build/tsan}"
    echo "=== ThreadSanitizer build ===" >&2
    orvel_cmake_build tsan "$build" -DORVEL_GTEST_FILTER="$orvel_tsan_tests" "$@" \
        --target OrvelTests OrvelNamespaceTests OrvelHostTests OrvelFuzzRegressionTests >&2 &&
        echo "$build"
}
