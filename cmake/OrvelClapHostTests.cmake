# The CLAP host of the real-host tests: our own, written against the CLAP
# headers of the clap-juce-extensions dependency, compiled into OrvelHostTests
# beside the VST3 and VST2 hosts (the VST3 is its reference). Its plug-in
# window is a bare native window, made with the platform's own calls.
# The tests with a unit run one body for every format: through this host for
# CLAP, through JUCE's hosting classes for VST3 and VST2.

if(WIN32)
    set(orvelClapParentWindow tests/host/ClapParentWindowWin32.cpp tests/host/HostWindowSystemWin32.cpp)
else()
    find_package(X11 REQUIRED)
    set(orvelClapParentWindow tests/host/ClapParentWindowX11.cpp tests/host/HostWindowSystemX11.cpp)
    target_link_libraries(OrvelHostTests PRIVATE X11::X11)
endif()

target_sources(OrvelHostTests PRIVATE
    tests/host/ClapHost.cpp
    tests/host/ClapHostTests.cpp
    tests/host/ClapHostUnderTest.cpp
    tests/host/HostWithUnitTests.cpp
    tests/host/PluginInstanceHostUnderTest.cpp
    tests/host/SimulatedUnitProcess.cpp
    ${orvelClapParentWindow})
target_include_directories(OrvelHostTests SYSTEM PRIVATE "${ORVEL_CLAP_INCLUDE_DIR}")

set_property(SOURCE tests/host/ClapHostTests.cpp tests/host/HostWithUnitTests.cpp APPEND PROPERTY
    COMPILE_DEFINITIONS
        ORVEL_CLAP_PLUGIN_PATH="$<TARGET_FILE:OrvelRCv2_CLAP>"
        ORVEL_VST3_PLUGIN_PATH="${orvelVst3LoadPath}"
        ORVEL_VST2_PLUGIN_PATH="$<TARGET_FILE:OrvelRCv2_VST>"
        ORVEL_CLAP_ID="${ORVEL_CLAP_ID}"
        ORVEL_SIM_UNIT_PATH="$<TARGET_FILE:orvel-sim-unit>")

add_dependencies(OrvelHostTests OrvelRCv2_CLAP)
# The tests start the simulated unit's program, so it is built first; as a
# link dependency rather than a target one, because a target dependency on a
# program holds back every compile of this one (its own copy of JUCE's
# modules included) until that program is linked.
set_property(TARGET OrvelHostTests APPEND PROPERTY LINK_DEPENDS "$<TARGET_FILE:orvel-sim-unit>")

# The tests with a unit bind it, which takes an editor, which searches the
# network: in a network namespace of their own, with loopback up for the unit
# (Linux, root). Elsewhere they skip; here a skip for want of the namespace
# fails, since the namespace is what this test is for.
# The Windows build runs them, and the editor tests of every format, under
# Wine there.
set(orvelNamespaceNotTaken "needs a private network namespace")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    orvel_discover_tests_through(OrvelHostTests "${CMAKE_SOURCE_DIR}/scripts/lib/private-network.sh"
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "*HostWithUnit.*/CLAP"
        TEST_PREFIX "OrvelClapHostUnitTests."
        PROPERTIES TIMEOUT 300 FAIL_REGULAR_EXPRESSION "${orvelNamespaceNotTaken}" ${ORVEL_GTEST_SKIP_PROPERTIES})
    # The same tests for the VST3 and VST2, each case on a bare display of its
    # own: their editors are windows on the desktop. A build that lists only
    # some tests (ORVEL_GTEST_FILTER, the ThreadSanitizer build) leaves them
    # out.
    set(orvelJuceHostedFormats VST3 VST)
    set(orvelJuceHostedTestPrefixes OrvelVst3HostUnitTests OrvelVst2HostUnitTests)
    if(ORVEL_GTEST_FILTER AND NOT ORVEL_GTEST_FILTER STREQUAL "*")
        set(orvelJuceHostedFormats "")
        set(orvelJuceHostedTestPrefixes "")
    endif()
    foreach(format testPrefix IN ZIP_LISTS orvelJuceHostedFormats orvelJuceHostedTestPrefixes)
        orvel_discover_tests_through(OrvelHostTests
            "${CMAKE_SOURCE_DIR}/scripts/lib/private-network.sh" "${CMAKE_SOURCE_DIR}/scripts/lib/bare-xvfb.sh"
            DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "*HostWithUnit.*/${format}"
            TEST_PREFIX "${testPrefix}."
            PROPERTIES TIMEOUT 300 FAIL_REGULAR_EXPRESSION "${orvelNamespaceNotTaken}" ${ORVEL_GTEST_SKIP_PROPERTIES})
    endforeach()
elseif(CMAKE_CROSSCOMPILING AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
    add_test(NAME OrvelClapHostUnitTests
        COMMAND unshare -n sh -c
            "ip link set lo up && exec \"$0\" \"$1\" --gtest_filter=*HostWithUnit.*:ClapHostTest.EditorOpens*:*RealHost.EditorOpens*"
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:OrvelHostTests>)
    # Wine's server makes a program's sockets and its services list the
    # addresses, so a program is only in the namespace when its session
    # started there: a prefix of its own keeps it out of the session that
    # the other tests share outside (made on first use, inside).
    # One program for all its cases: cases in several namespaces at once
    # would share the one Wine server of the prefix. A case that skips
    # marks the whole test skipped, which fails the run.
    set_tests_properties(OrvelClapHostUnitTests PROPERTIES TIMEOUT 600
        FAIL_REGULAR_EXPRESSION "${orvelNamespaceNotTaken}" ${ORVEL_GTEST_SKIP_PROPERTIES}
        ENVIRONMENT "ORVEL_WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix-private-network")
endif()
