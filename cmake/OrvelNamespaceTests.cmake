# Tests that bind the discovery ports (4028, 4029) run in a network namespace
# of their own, joined by a veth link to a peer namespace that holds the
# simulated units, so that they never touch the computer's real network and
# can run beside every other test. Linux only; they need root.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    file(GLOB ORVEL_NAMESPACE_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/netns/*.cpp")
    orvel_add_test_executable(OrvelNamespaceTests ${ORVEL_NAMESPACE_TEST_SOURCES})
    target_include_directories(OrvelNamespaceTests PRIVATE "${CMAKE_SOURCE_DIR}/tests/netns")
    add_test(NAME OrvelNamespaceTests COMMAND unshare -n $<TARGET_FILE:OrvelNamespaceTests>)
    set_tests_properties(OrvelNamespaceTests PROPERTIES TIMEOUT 600)
endif()
