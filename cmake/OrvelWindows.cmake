# What the Windows cross build adds: the image libraries, Windows names for
# the artefacts and a check that they import nothing but system DLLs.

include(WindowsImageLibraries)

# Hosts look for the VST2 DLL by its product name.
set_target_properties(OrvelRCv2_VST PROPERTIES PREFIX "")

if(ORVEL_BUILD_TESTS)
    # The suites and the fuzz harnesses are written against POSIX; MinGW
    # lacks a few of its names.
    foreach(target OrvelTests OrvelHostTests OrvelFuzzHarnesses OrvelFuzzRegressionTests)
        if(TARGET ${target})
            target_compile_options(${target} PRIVATE
                "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/windows/PosixCompatibility.h")
        endif()
    endforeach()

    include(WindowsImportCheck)
endif()

# Wine binds a UDP socket that asks for one address to every address of that
# address's interface instead (to receive broadcasts as Windows does), so on
# plain loopback its datagrams leave from 127.0.0.1 whichever loopback address
# it chose. The tests below tell simulated units apart by their loopback
# source address: under Wine they run in a network namespace where each of
# those addresses has an interface of its own (cmake/OrvelWineNamespaceTests.cmake),
# and are left out of the shared session.
set(ORVEL_TESTS_NEEDING_LOOPBACK_SOURCE_ADDRESSES
    UDPReceiver.PortChangeMovesTheSubscriptionAndKeepsTheConnectionFlag
    UDPReceiver.EmptiedDeviceIpStopsWithAReasonOnlyWhenConnected
    UDPReceiver.SameDatagramTwiceIsOneChange
    UDPReceiver.SplitsEachDatagramIntoKnobsAndCompTexts
    UDPReceiver.BytesAreLatin1AndTheTextEndsAtTheFirstZero
    UDPReceiver.HeartbeatTimesOutOnceAfterSilenceAndDatagramsWithoutKnobsKeepItAlive
    UDPReceiver.SilenceOnAPortThatCannotBeBoundEndsTheConnection
    UDPReceiver.WorkPostedBeforeTheReceiverIsDestroyedDoesNothing
    UDPReceiver.ADatagramLongerThanTheUnitsDataIsNotStored
    UDPReceiver.ABurstOfDatagramsIsPublishedOnceWithTheNewest
    SimulatedUnitTest.DatagramHasTheShapeTheReceiverSplits
    SimulatedUnitTest.GoesAwayAndComesBackElsewhere)
# These count the stream's worker threads by their names in /proc, which
# Windows does not have; they run in the Linux suite only. Under Wine,
# OrvelWineNamespaceTests checks that instances share a port.
set(ORVEL_TESTS_COUNTING_THREADS_BY_NAME
    UDPReceiver.TwoUnitsOnOnePortShareOneWorkerAndEachKeepsItsOwnData
    UDPReceiver.LastListenerLeavingEndsTheWorkerBeforeRemovalReturns
    UDPReceiver.APortThatCannotBeBoundAtFirstIsRetried)

if(ORVEL_BUILD_TESTS AND CMAKE_CROSSCOMPILING_EMULATOR AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
    include(OrvelWineNamespaceTests)
endif()

orvel_leave_out_tests("runs in OrvelWineLoopbackReceiverTests, where each loopback address has an interface of its own"
    ${ORVEL_TESTS_NEEDING_LOOPBACK_SOURCE_ADDRESSES})
orvel_leave_out_tests("counts the stream's worker threads by their names in /proc, which Windows does not have"
    ${ORVEL_TESTS_COUNTING_THREADS_BY_NAME})
