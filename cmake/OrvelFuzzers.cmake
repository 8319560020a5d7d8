# One libFuzzer program per input that reaches the plug-in from outside, each
# entering through the plug-in's own code. CTest runs each program for a
# short while from its committed corpus, after every committed reproducer as a
# regression input (scripts/lib/fuzz-target.sh); any crash, hang or sanitizer
# report fails the test. The programs' entries are the harnesses of
# cmake/OrvelFuzzHarnesses.cmake, which the plain suite replays too.

include(OrvelFuzzHarnesses)

# libFuzzer options of single programs: the datagram programs take inputs up
# to the largest UDP payload.
set(ORVEL_FUZZ_OPTIONS_Datagram -max_len=65507)
set(ORVEL_FUZZ_OPTIONS_JsonText -max_len=65507)
set(ORVEL_FUZZ_SECONDS 20 CACHE STRING "How long CTest lets each fuzz program run")

add_custom_target(fuzzers)

foreach(name IN LISTS ORVEL_FUZZ_TARGETS)
    set(target fuzz_${name})
    add_executable(${target} fuzz/FuzzEntry.cpp)
    target_compile_definitions(${target} PRIVATE ORVEL_FUZZ_HARNESS=orvelFuzz${name})
    target_link_libraries(${target} PRIVATE OrvelFuzzHarnesses)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${target})

    add_test(NAME ${target}
             COMMAND "${CMAKE_SOURCE_DIR}/scripts/lib/fuzz-target.sh" $<TARGET_FILE:${target}>
                     "${CMAKE_SOURCE_DIR}/fuzz" ${name} ${ORVEL_FUZZ_SECONDS} "${CMAKE_BINARY_DIR}/fuzz-corpus"
                     ${ORVEL_FUZZ_OPTIONS_${name}})
    set_tests_properties(${target} PROPERTIES TIMEOUT 300)
endforeach()
