# GoogleTest is built from Debian's source package so that the same suite can
# also be cross-built for Windows.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

include(GoogleTest)

# A test target that sees the plug-in's shared code exactly as the format
# wrappers do: the same headers, the same JUCE configuration and the same
# static library.
function(orvel_add_test_executable target)
    add_executable(${target} ${ARGN})
    target_link_libraries(${target} PRIVATE OrvelRCv2 OrvelSimulatedUnit OrvelTestSupport GTest::gtest GTest::gmock)
    target_include_directories(${target} PRIVATE
        "$<TARGET_PROPERTY:OrvelRCv2,INCLUDE_DIRECTORIES>"
        "${CMAKE_SOURCE_DIR}/tests")
    target_compile_definitions(${target} PRIVATE "$<TARGET_PROPERTY:OrvelRCv2,COMPILE_DEFINITIONS>")
    target_compile_options(${target} PRIVATE "$<TARGET_PROPERTY:OrvelRCv2,COMPILE_OPTIONS>")
endfunction()

add_library(OrvelTestSupport STATIC tests/support/TestMain.cpp tests/support/MessageLoop.cpp)
target_include_directories(OrvelTestSupport PRIVATE "$<TARGET_PROPERTY:OrvelRCv2,INCLUDE_DIRECTORIES>" "${CMAKE_SOURCE_DIR}/tests")
target_compile_definitions(OrvelTestSupport PRIVATE "$<TARGET_PROPERTY:OrvelRCv2,COMPILE_DEFINITIONS>")
target_link_libraries(OrvelTestSupport PRIVATE GTest::gtest)

file(GLOB ORVEL_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/*.cpp")

# The realtime checks count allocations (a replaced operator new) and, on
# Linux, calls that lock or wait (the linker routes them through counters).
set(ORVEL_LOCK_COUNTED_CALLS pthread_mutex_lock pthread_mutex_trylock pthread_mutex_timedlock pthread_cond_wait
    pthread_cond_timedwait pthread_rwlock_rdlock pthread_rwlock_wrlock sched_yield nanosleep usleep)
set(ORVEL_REALTIME_COUNTERS tests/support/AllocationCounter.cpp)

if(WIN32)
    list(APPEND ORVEL_REALTIME_COUNTERS tests/support/LockCounterUnavailable.cpp)
else()
    list(APPEND ORVEL_REALTIME_COUNTERS tests/support/LockCounterWrappedCalls.cpp)
endif()

orvel_add_test_executable(OrvelTests ${ORVEL_TEST_SOURCES} ${ORVEL_REALTIME_COUNTERS})

if(NOT WIN32)
    foreach(call IN LISTS ORVEL_LOCK_COUNTED_CALLS)
        target_link_options(OrvelTests PRIVATE "LINKER:--wrap=${call}")
    endforeach()
endif()
gtest_discover_tests(OrvelTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)

include(OrvelHostTests)
include(OrvelNamespaceTests)
