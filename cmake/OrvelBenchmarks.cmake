# Google Benchmark programs (bench/). They are built with the tests but never
# run by them: timing belongs here, not in pass/fail checks.
find_package(benchmark REQUIRED)

file(GLOB ORVEL_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")

add_executable(OrvelBenchmarks ${ORVEL_BENCH_SOURCES} "${CMAKE_SOURCE_DIR}/tests/support/AllocationCounter.cpp")
target_link_libraries(OrvelBenchmarks PRIVATE OrvelRCv2 benchmark::benchmark)
orvel_borrow_plugin_settings(OrvelBenchmarks)
target_include_directories(OrvelBenchmarks PRIVATE "${CMAKE_SOURCE_DIR}/tests")
if(TARGET OrvelSimulatedUnit)
    target_link_libraries(OrvelBenchmarks PRIVATE OrvelSimulatedUnit)
endif()
