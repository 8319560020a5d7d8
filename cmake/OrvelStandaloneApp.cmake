# The standalone program's application class is our own (the framework's,
# with a gate in front of its settings file): the framework's standalone
# client then leaves its own out and calls juce_CreateApplication.
target_compile_definitions(OrvelRCv2_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_sources(OrvelRCv2_Standalone PRIVATE "${CMAKE_SOURCE_DIR}/source/standalone/StandaloneApp.cpp")

# The gate in front of the settings file, tested through the built program
# (Linux, root: a private network namespace and a display of its own).
# A build that lists only some tests (ORVEL_GTEST_FILTER, the ThreadSanitizer
# build) leaves it out.
if(ORVEL_BUILD_TESTS AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND (NOT ORVEL_GTEST_FILTER OR ORVEL_GTEST_FILTER STREQUAL "*"))
    add_test(NAME OrvelStandaloneSettingsGate
        COMMAND unshare -n sh -c [=[ip link set lo up && exec "$0" "$@"]=]
            "${CMAKE_SOURCE_DIR}/scripts/lib/standalone-settings-gate.sh" $<TARGET_FILE:OrvelRCv2_Standalone>)
    set_tests_properties(OrvelStandaloneSettingsGate PROPERTIES TIMEOUT 120)
endif()
