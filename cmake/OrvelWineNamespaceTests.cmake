# Discovery, binding, the UDP stream, connection loss and shutdown under Wine,
# through Wine's Windows Sockets and IP Helper calls on a real interface: the
# program runs in a network namespace of its own, joined by veth to one that
# holds the simulated units as Linux programs (from the Linux build; their
# path is ORVEL_LINUX_SIM_UNIT). Root, as the other namespace tests.
# Included from cmake/OrvelWindows.cmake, which lists the receiver tests that
# need their own loopback source addresses.
set(ORVEL_LINUX_SIM_UNIT "${CMAKE_SOURCE_DIR}/build/linux/orvel-sim-unit" CACHE FILEPATH
    "The Linux simulated unit that the Wine namespace tests run beside the program")

orvel_add_test_executable(OrvelWineNamespaceTests
    tests/wine-netns/LinkUnits.cpp
    tests/wine-netns/WineNamespaceTests.cpp)

set(orvelWineNamespaceRun "${CMAKE_SOURCE_DIR}/scripts/lib/wine-netns-run.sh")

add_test(NAME OrvelWineNamespaceTests
    COMMAND "${orvelWineNamespaceRun}" "${ORVEL_LINUX_SIM_UNIT}"
        $<TARGET_FILE:orvel-wine-session> $<TARGET_FILE:OrvelWineNamespaceTests>)

# The receiver tests whose units run inside the program, each sending from a
# loopback address of its own.
list(JOIN ORVEL_TESTS_NEEDING_LOOPBACK_SOURCE_ADDRESSES ":" orvelLoopbackFilter)
add_test(NAME OrvelWineLoopbackReceiverTests
    COMMAND "${orvelWineNamespaceRun}" --loopback-senders "${ORVEL_LINUX_SIM_UNIT}"
        $<TARGET_FILE:orvel-wine-session> $<TARGET_FILE:OrvelTests> --gtest_filter=${orvelLoopbackFilter})

# Each opens a Wine session of its own in its namespace (the shared session
# outside cannot see the link), on a prefix of their own, one at a time. A
# skip, or a filter that no longer names a test, fails.
set_tests_properties(OrvelWineNamespaceTests OrvelWineLoopbackReceiverTests PROPERTIES TIMEOUT 300
    FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\];Running 0 tests"
    ENVIRONMENT "ORVEL_WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix-netns"
    RESOURCE_LOCK OrvelWineNamespacePrefix)
