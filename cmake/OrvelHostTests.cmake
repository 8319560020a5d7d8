# A small plug-in host, built from JUCE's own hosting classes, that loads the
# built VST3 bundle and VST2 library the way a DAW would. It is a program of
# its own: it must not share code with the plug-in it loads.

juce_add_console_app(OrvelHostTests PRODUCT_NAME "OrvelHostTests")
juce_compile_gui_module_first(OrvelHostTests)
target_sources(OrvelHostTests PRIVATE tests/host/RealHostTests.cpp tests/host/Vst2PinPropertiesTests.cpp tests/host/Vst3StateChunkTests.cpp tests/host/HostTestMain.cpp tests/support/MessageLoop.cpp)

target_link_libraries(OrvelHostTests PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    juce::juce_recommended_warning_flags
    GTest::gtest)

target_include_directories(OrvelHostTests PRIVATE "${CMAKE_SOURCE_DIR}/tests")
# The VST2 interface is a third party's header, with warnings of its own (its
# #warning lines show even from a system header).
target_include_directories(OrvelHostTests SYSTEM PRIVATE "${ORVEL_VST2_SDK_DIR}")
set_property(SOURCE tests/host/Vst2PinPropertiesTests.cpp APPEND PROPERTY COMPILE_OPTIONS -Wno-cpp)

# Windows hosts load the DLL inside the VST3 bundle; Linux hosts load the bundle folder.
if(WIN32)
    set(orvelVst3LoadPath "$<TARGET_FILE:OrvelRCv2_VST3>")
else()
    set(orvelVst3LoadPath "$<TARGET_FILE_DIR:OrvelRCv2_VST3>/../..")
endif()

target_compile_definitions(OrvelHostTests PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_VST=1
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STANDALONE_APPLICATION=1)

# Only the test files see the build folder's paths: JUCE's sources compiled
# into this program stay the same in every clone and hit ccache.
set_property(SOURCE tests/host/RealHostTests.cpp tests/host/Vst2PinPropertiesTests.cpp tests/host/Vst3StateChunkTests.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    ORVEL_VST3_PLUGIN_PATH="${orvelVst3LoadPath}"
    ORVEL_VST2_PLUGIN_PATH="$<TARGET_FILE:OrvelRCv2_VST>")

add_dependencies(OrvelHostTests OrvelRCv2_VST3 OrvelRCv2_VST)

include(OrvelClapHostTests)

# The cases listed below run in a network namespace of their own, through a
# launcher (cmake/OrvelClapHostTests.cmake and the editor tests here); the
# plain list leaves them out.
set(orvelHostTestsLaunched "*HostWithUnit.*:*EditorOpens*")
# ORVEL_GTEST_FILTER: a build may list only some of the tests (cmake/OrvelTests.cmake).
gtest_discover_tests(OrvelHostTests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    TEST_FILTER "${ORVEL_GTEST_FILTER}-${orvelHostTestsLaunched}"
    PROPERTIES ${ORVEL_GTEST_SKIP_PROPERTIES} ${ORVEL_WINE_SESSION_TEST_PROPERTIES})

# The editor tests, where opening an editor may search the network: in a
# network namespace of their own (Linux, root), on a bare display of their own
# (no window manager has run there, X errors end the host), as CI runs
# validators.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    orvel_discover_tests_through(OrvelHostTests
        "${CMAKE_SOURCE_DIR}/scripts/lib/private-network.sh" "${CMAKE_SOURCE_DIR}/scripts/lib/bare-xvfb.sh"
        DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_FILTER "*EditorOpens*" TEST_PREFIX "OrvelHostEditorTests."
        PROPERTIES TIMEOUT 300 ${ORVEL_GTEST_SKIP_PROPERTIES})
endif()

# The standalone program as a user starts it, beside the simulated unit on a
# private two-host network (scripts/lib/sim-network.sh, root), on a display of
# its own where the test reads the window's pixels and moves a knob.
# An instrumented program starts and paints several times slower than the
# script's waits allow; the sanitizer suites reach the same code through the
# host tests with a unit.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT ORVEL_SANITIZERS)
    add_test(NAME OrvelStandaloneWithUnit
        COMMAND "${CMAKE_SOURCE_DIR}/scripts/lib/bare-xvfb.sh"
            "${CMAKE_SOURCE_DIR}/tests/host/standalone-with-unit.sh" "${CMAKE_BINARY_DIR}")
    set_tests_properties(OrvelStandaloneWithUnit PROPERTIES TIMEOUT 180)
endif()
