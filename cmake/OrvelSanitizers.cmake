# Instrumented builds, each in a build folder of its own:
#   ORVEL_SANITIZERS=address,undefined  the test suites under ASan and UBSan (GCC or clang)
#   ORVEL_BUILD_FUZZERS=ON              the libFuzzer programs of fuzz/ (clang only)
# Every report ends the program: nothing is allowed to recover and go on.
# Included before any target exists, so JUCE's modules are instrumented too.

set(ORVEL_SANITIZERS "" CACHE STRING "Sanitizers for every target, e.g. address,undefined")
option(ORVEL_BUILD_FUZZERS "Build the libFuzzer programs of fuzz/ (needs clang)" OFF)

if(ORVEL_BUILD_FUZZERS)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzz programs need clang: configure with CC=clang-14 CXX=clang++-14")
    endif()

    set(ORVEL_SANITIZERS "address,undefined")
    # Instruments the library for coverage; only the fuzz programs link the driver.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Meant for RelWithDebInfo, whose -O2 this lowers: instrumented -O2 and -O3
# builds of JUCE's largest modules need several GiB of memory per compiler.
if(ORVEL_SANITIZERS)
    add_compile_options(-fsanitize=${ORVEL_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer -O1)
    add_link_options(-fsanitize=${ORVEL_SANITIZERS})
endif()
