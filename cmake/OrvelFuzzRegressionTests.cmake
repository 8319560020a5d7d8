# Every saved fuzz reproducer, replayed through its fuzz program's harness
# (cmake/OrvelFuzzHarnesses.cmake) in the plain build, one CTest case each,
# on Linux and under Wine. A reproducer is small: a case that takes more
# than a few seconds has regressed into a hang.

include(OrvelFuzzHarnesses)

add_executable(OrvelFuzzRegressionTests tests/fuzz/FuzzRegressionTests.cpp)
target_link_libraries(OrvelFuzzRegressionTests PRIVATE OrvelFuzzHarnesses GTest::gtest GTest::gtest_main)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_compile_definitions(OrvelFuzzRegressionTests PRIVATE ORVEL_FUZZ_DIR="${CMAKE_SOURCE_DIR}/fuzz")
    # The harnesses bind ports on loopback (the beacon listener a fixed one):
    # each case runs in a network namespace of its own (root).
    orvel_discover_tests_through(OrvelFuzzRegressionTests "${CMAKE_SOURCE_DIR}/scripts/lib/private-network.sh"
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 20 ${ORVEL_GTEST_SKIP_PROPERTIES})
else()
    # Wine shows the build machine's root as drive Z:.
    target_compile_definitions(OrvelFuzzRegressionTests PRIVATE ORVEL_FUZZ_DIR="Z:${CMAKE_SOURCE_DIR}/fuzz")
    # A Wine program's sockets belong to the session's server, which runs
    # outside any namespace a case could start in. The harnesses bind free
    # ports, but for the beacon listener's own, which no other test of the
    # shared session binds (the discovery tests have namespaces of their own).
    gtest_discover_tests(OrvelFuzzRegressionTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 20 ${ORVEL_GTEST_SKIP_PROPERTIES} ${ORVEL_WINE_SESSION_TEST_PROPERTIES})
endif()
