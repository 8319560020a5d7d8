# Tests that bind the discovery ports (4028, 4029) run in a network namespace
# of their own, joined by a veth link to a peer namespace that holds the
# simulated units, so that they never touch the computer's real network and
# can run beside every other test. Linux only; they need root.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    file(GLOB ORVEL_NAMESPACE_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/netns/*.cpp")
    orvel_add_test_executable(OrvelNamespaceTests ${ORVEL_NAMESPACE_TEST_SOURCES})
    target_include_directories(OrvelNamespaceTests PRIVATE "${CMAKE_SOURCE_DIR}/tests/netns")
    # The program moves itself into a namespace of its own before main, so
    # each case, listed on its own, runs in one of its own.
    gtest_discover_tests(OrvelNamespaceTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 300 ${ORVEL_GTEST_SKIP_PROPERTIES})
endif()
