include_guard(GLOBAL)

# The harness of each fuzz program, the function that takes one input as its
# outside source would deliver it, in one library that both the libFuzzer
# programs (cmake/OrvelFuzzers.cmake) and the replay of the saved reproducers
# in the plain suite (cmake/OrvelFuzzRegressionTests.cmake) call. Each
# fuzz/<Name>Fuzzer.cpp is written as a libFuzzer entry; compiled here, its
# entry is named orvelFuzz<Name>, so that all of them fit in one program.

set(ORVEL_FUZZ_TARGETS Datagram JsonText DeviceInfo HttpReply DiscoveryReply Beacon HostState PresetFile SettingsFile)

set(orvelFuzzHarnessSources fuzz/FuzzSupport.cpp fuzz/FuzzSupport.h)
foreach(name IN LISTS ORVEL_FUZZ_TARGETS)
    list(APPEND orvelFuzzHarnessSources fuzz/${name}Fuzzer.cpp)
    set_property(SOURCE fuzz/${name}Fuzzer.cpp APPEND PROPERTY COMPILE_DEFINITIONS
        LLVMFuzzerTestOneInput=orvelFuzz${name})
endforeach()

add_library(OrvelFuzzHarnesses STATIC ${orvelFuzzHarnessSources})
target_link_libraries(OrvelFuzzHarnesses PUBLIC OrvelRCv2)
target_include_directories(OrvelFuzzHarnesses PUBLIC "${CMAKE_SOURCE_DIR}/fuzz")
orvel_borrow_plugin_settings(OrvelFuzzHarnesses PUBLIC)
