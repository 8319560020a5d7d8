# CTest lists each case of a test program, so that a case that fails or
# skips is seen by name, also where the cases need a launcher: a network
# namespace of their own, a bare display.
#
#   orvel_discover_tests_through(TARGET LAUNCHER... [GTEST_DISCOVER_TESTS_ARGUMENT...])
#       gtest_discover_tests with the launcher (a list, ending before the
#       first keyword of gtest_discover_tests) before the program, both when
#       the cases are listed and when each runs; a cross build's emulator
#       stays between the launcher and the program.

function(orvel_discover_tests_through target)
    set(keywords TEST_PREFIX TEST_SUFFIX WORKING_DIRECTORY TEST_LIST DISCOVERY_TIMEOUT XML_OUTPUT_DIR DISCOVERY_MODE
        EXTRA_ARGS PROPERTIES TEST_FILTER NO_PRETTY_TYPES NO_PRETTY_VALUES)
    set(launcher "")
    set(arguments ${ARGN})
    while(arguments)
        list(GET arguments 0 word)
        if(word IN_LIST keywords)
            break()
        endif()
        list(APPEND launcher "${word}")
        list(REMOVE_AT arguments 0)
    endwhile()

    # gtest_discover_tests reads the emulator when called.
    get_target_property(emulator ${target} CROSSCOMPILING_EMULATOR)
    if(NOT emulator)
        set(emulator "")
    endif()
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${launcher} ${emulator})
    gtest_discover_tests(${target} ${arguments})
    set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${emulator})
endfunction()
