# Every saved fuzz reproducer, replayed through its fuzz program's harness
# (cmake/OrvelFuzzHarnesses.cmake) in the plain build, one CTest case each.
# The harnesses bind ports on loopback: each case runs in a network
# namespace of its own (Linux, root). A reproducer is small: a case that
# takes more than a few seconds has regressed into a hang.

include(OrvelFuzzHarnesses)

add_executable(OrvelFuzzRegressionTests tests/fuzz/FuzzRegressionTests.cpp)
target_link_libraries(OrvelFuzzRegressionTests PRIVATE OrvelFuzzHarnesses GTest::gtest GTest::gtest_main)
target_compile_definitions(OrvelFuzzRegressionTests PRIVATE ORVEL_FUZZ_DIR="${CMAKE_SOURCE_DIR}/fuzz")

orvel_discover_tests_through(OrvelFuzzRegressionTests "${CMAKE_SOURCE_DIR}/scripts/lib/private-network.sh"
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 20 ${ORVEL_GTEST_SKIP_PROPERTIES})
