# Instrumented builds, each in a build folder of its own (CMakePresets.json):
#   ORVEL_SANITIZERS=address;undefined  the test suites under ASan and UBSan (GCC or clang)
#   ORVEL_SANITIZERS=thread             the concurrency suites under TSan
#   ORVEL_BUILD_FUZZERS=ON              the libFuzzer programs of fuzz/ (clang only)
# ASan and UBSan reports end the program: nothing is allowed to recover and go
# on. TSan's reports are counted by its run-time (TSAN_OPTIONS), which fails
# the test at its end. Included before any target exists, so JUCE's modules
# are instrumented too.

set(ORVEL_SANITIZERS "" CACHE STRING "Sanitizers for every target: address;undefined or thread")
option(ORVEL_BUILD_FUZZERS "Build the libFuzzer programs of fuzz/ (needs clang)" OFF)

if(ORVEL_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzz programs need clang: configure with the fuzz preset (clang-14)")
    endif()

    set(ORVEL_SANITIZERS address undefined)
    # Instruments the library for coverage; only the fuzz programs link the driver.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(ORVEL_SANITIZERS)
    # Commas as well as semicolons separate the flavours.
    string(REPLACE "," ";" orvelSanitizers "${ORVEL_SANITIZERS}")
    if("thread" IN_LIST orvelSanitizers AND NOT orvelSanitizers STREQUAL "thread")
        message(FATAL_ERROR "ThreadSanitizer runs alone: ORVEL_SANITIZERS=thread")
    endif()
    list(JOIN orvelSanitizers "," orvelSanitizers)

    if(orvelSanitizers STREQUAL "thread")
        add_compile_options(-fsanitize=thread -g)
    else()
        # Meant for RelWithDebInfo, whose -O2 this lowers: instrumented -O2 and
        # -O3 builds of JUCE's largest modules need several GiB of memory per
        # compiler.
        add_compile_options(-fsanitize=${orvelSanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer -O1)
    endif()
    add_link_options(-fsanitize=${orvelSanitizers})
endif()
