# Discovery, binding, the UDP stream, connection loss and shutdown under Wine,
# through Wine's Windows Sockets and IP Helper calls on a real interface: the
# program runs in a network namespace of its own, joined by veth to one that
# holds the simulated units as Linux programs (from the Linux build; their
# path is ORVEL_LINUX_SIM_UNIT). On loopback they cannot be told apart under
# Wine, which sends every datagram from 127.0.0.1. Root, as the other
# namespace tests.
set(ORVEL_LINUX_SIM_UNIT "${CMAKE_SOURCE_DIR}/build/linux/orvel-sim-unit" CACHE FILEPATH
    "The Linux simulated unit that the Wine namespace tests run beside the program")

orvel_add_test_executable(OrvelWineNamespaceTests
    tests/wine-netns/LinkUnits.cpp
    tests/wine-netns/WineNamespaceTests.cpp)

# One Wine session of its own, opened in the namespace by the launcher: the
# shared session outside cannot see the link.
add_test(NAME OrvelWineNamespaceTests
    COMMAND "${CMAKE_SOURCE_DIR}/scripts/lib/wine-netns-run.sh" "${ORVEL_LINUX_SIM_UNIT}"
        $<TARGET_FILE:orvel-wine-session> $<TARGET_FILE:OrvelWineNamespaceTests>)
set_tests_properties(OrvelWineNamespaceTests PROPERTIES TIMEOUT 300
    FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]"
    ENVIRONMENT "ORVEL_WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix-netns")
