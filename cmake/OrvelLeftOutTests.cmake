# The one list of tests that a build leaves out on its platform, each with its
# reason. CTest does not run them (CTEST_CUSTOM_TESTS_IGNORE in the build's
# CTestCustom.cmake) and scripts/lib/steps.sh prints them, with their reasons,
# before it runs the suite (orvel-left-out-tests.txt). Every other test that
# skips fails the run: CI gives the tests what they need.
#
#   orvel_leave_out_tests(REASON TEST...)
#   orvel_write_left_out_tests()    once, after every test is added

set_property(GLOBAL PROPERTY ORVEL_LEFT_OUT_TESTS "")
set_property(GLOBAL PROPERTY ORVEL_LEFT_OUT_LINES "")

function(orvel_leave_out_tests reason)
    foreach(test IN LISTS ARGN)
        set_property(GLOBAL APPEND PROPERTY ORVEL_LEFT_OUT_TESTS "${test}")
        set_property(GLOBAL APPEND PROPERTY ORVEL_LEFT_OUT_LINES "${test}: ${reason}")
    endforeach()
endfunction()

function(orvel_write_left_out_tests)
    get_property(tests GLOBAL PROPERTY ORVEL_LEFT_OUT_TESTS)
    get_property(lines GLOBAL PROPERTY ORVEL_LEFT_OUT_LINES)
    list(JOIN tests "\n    " ignored)
    list(JOIN lines "\n" shown)
    if(shown)
        string(APPEND shown "\n")
    endif()
    file(WRITE "${CMAKE_BINARY_DIR}/CTestCustom.cmake"
        "# Written by cmake/OrvelLeftOutTests.cmake.\nset(CTEST_CUSTOM_TESTS_IGNORE\n    ${ignored})\n")
    file(WRITE "${CMAKE_BINARY_DIR}/orvel-left-out-tests.txt" "${shown}")
endfunction()
