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
# address's interface instead (to receive broadcasts as Windows does), so its
# datagrams leave from 127.0.0.1 whichever loopback address it chose. The
# tests below tell simulated units apart by their loopback source address;
# they run in the Linux suite and are left out under Wine only.
set(ORVEL_TESTS_NEEDING_LOOPBACK_SOURCE_ADDRESSES
    UDPReceiver.TwoUnitsOnOnePortShareOneWorkerAndEachKeepsItsOwnData
    UDPReceiver.LastListenerLeavingEndsTheWorkerBeforeRemovalReturns
    UDPReceiver.PortChangeMovesTheSubscriptionAndKeepsTheConnectionFlag
    UDPReceiver.EmptiedDeviceIpStopsWithAReasonOnlyWhenConnected
    UDPReceiver.SameDatagramTwiceIsOneChange
    UDPReceiver.SplitsEachDatagramIntoKnobsAndCompTexts
    UDPReceiver.BytesAreLatin1AndTheTextEndsAtTheFirstZero
    UDPReceiver.HeartbeatTimesOutOnceAfterSilenceAndDatagramsWithoutKnobsKeepItAlive
    UDPReceiver.APortThatCannotBeBoundAtFirstIsRetried
    UDPReceiver.SilenceOnAPortThatCannotBeBoundEndsTheConnection
    UDPReceiver.WorkPostedBeforeTheReceiverIsDestroyedDoesNothing
    SimulatedUnitTest.DatagramHasTheShapeTheReceiverSplits
    SimulatedUnitTest.GoesAwayAndComesBackElsewhere)

orvel_leave_out_tests("Wine sends every loopback datagram from 127.0.0.1"
    ${ORVEL_TESTS_NEEDING_LOOPBACK_SOURCE_ADDRESSES})
