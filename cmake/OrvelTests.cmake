# GoogleTest is built from Debian's source package so that the same suite can
# also be cross-built for Windows.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)

include(GoogleTest)

# CTest counts a test that GoogleTest skipped as passed unless told: these
# properties make it a skip, which scripts/lib/steps.sh fails.
set(ORVEL_GTEST_SKIP_PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")

# Under Wine the tests share one Wine session (cmake/OrvelWineSession.cmake).
set(ORVEL_WINE_SESSION_TEST_PROPERTIES "")
if(WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
    include(OrvelWineSession)
endif()

include(OrvelSplitTests)

# The host comes first: its own copy of JUCE's modules is the longest part of
# the test programs' build, and Ninja starts what is listed first.
include(OrvelHostTests)

# A test target that sees the plug-in's shared code exactly as the format
# wrappers do: the same headers, the same JUCE configuration and the same
# static library.
function(orvel_add_test_executable target)
    add_executable(${target} ${ARGN})
    target_link_libraries(${target} PRIVATE OrvelRCv2 OrvelSimulatedUnit OrvelTestSupport GTest::gtest GTest::gmock)
    orvel_borrow_plugin_settings(${target})
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
endfunction()

add_library(OrvelTestSupport STATIC tests/support/TestMain.cpp tests/support/MessageLoop.cpp)
orvel_borrow_plugin_settings(OrvelTestSupport)
target_include_directories(OrvelTestSupport PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(OrvelTestSupport PRIVATE GTest::gtest OrvelJuceHeaders juce::juce_recommended_warning_flags)

file(GLOB ORVEL_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/*.cpp")
# Faults made through the system's own socket calls, where it has them.
if(WIN32)
    list(APPEND ORVEL_TEST_SOURCES "${CMAKE_SOURCE_DIR}/tests/windows/SocketFaults.cpp")
else()
    list(APPEND ORVEL_TEST_SOURCES "${CMAKE_SOURCE_DIR}/tests/linux/SocketFaults.cpp")
endif()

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

# A build may list only some of the tests (positive GoogleTest patterns).
set(ORVEL_GTEST_FILTER "*" CACHE STRING "The tests of OrvelTests that CTest lists")

# Tests whose subject the platform does not have.
# A parameterised suite is left out by its pattern: CTest names each case
# with its parameter, so the suite is kept out of the list as well.
set(orvelLeftOutSuites "")
if(WIN32)
    set(orvelLeftOutSuites "PlatformFolders/XdgVariable.*")
    orvel_leave_out_tests("the XDG folders are Linux's, Windows takes the shell's"
        ${orvelLeftOutSuites}
        XdgFolders.CommonFolderIsTheFirstAbsoluteConfigDirElseEtcXdg
        XdgFolders.DocumentsComeFromUserDirsInTheConfigHome
        XdgFolders.DocumentsVariableWinsOverUserDirs
        XdgFolders.UnusableUserDirsEntryFallsBackToHomeDocuments
        XdgFolders.EachCallAsksTheEnvironmentAgain
        XdgFolders.AskingCreatesNothing
        XdgFolders.WithoutHomeOrVariablesThereIsNoFolder)
    orvel_leave_out_tests("the fault is made through the descriptor table, which only Linux shows"
        UDPReceiver.ASocketErrorWhileReceivingRebindsUntilThePortIsFreeAgain)
    orvel_leave_out_tests("revealing a folder starts Wine's file manager, which outlives the test"
        PresetPanelTest.OpenPresetsFolderEntryKeepsTheSelection)
    orvel_leave_out_tests("Windows' own file dialog serves, which a test cannot drive"
        PresetPanelOnScreenTest.SaveThroughTheDialogStoresTheNameAndSelectsIt
        PresetPanelOnScreenTest.SaveDialogListsThePresetsThatExist
        PresetPanelOnScreenTest.ANameOfBlanksOnlySavesNothing
        PresetPanelOnScreenTest.CancelledOrAbandonedDialogSavesNothing)
else()
    orvel_leave_out_tests("only Windows has shell folders"
        ShellFolders.AreTheUsersExistingAndDistinctFolders
        ShellFolders.ComeFromTheShellNotFromTheEnvironment)
endif()

# The test that keeps every core busy runs alone: beside it, the time-outs of
# other tests would not hold.
set(orvelLoadTest ProcessorThreads.TwoHundredInstancesComeAndGoOnSeveralThreadsOfABusyMachine)
gtest_discover_tests(OrvelTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_FILTER "${ORVEL_GTEST_FILTER}-${orvelLoadTest}:${orvelLeftOutSuites}"
    PROPERTIES ${ORVEL_GTEST_SKIP_PROPERTIES} ${ORVEL_WINE_SESSION_TEST_PROPERTIES})
add_test(NAME ${orvelLoadTest} COMMAND OrvelTests --gtest_filter=${orvelLoadTest})
set_tests_properties(${orvelLoadTest} PROPERTIES RUN_SERIAL TRUE ${ORVEL_GTEST_SKIP_PROPERTIES}
    ${ORVEL_WINE_SESSION_TEST_PROPERTIES})


include(OrvelNamespaceTests)

include(OrvelFuzzRegressionTests)
