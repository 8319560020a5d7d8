# The simulated Orvel unit (tools/): a library that tests start in-process and
# the command-line program orvel-sim-unit for the demo and end-to-end checks.
# It is built with the plug-in's JUCE configuration and links the shared-code
# library only for JUCE itself; it includes none of the plug-in's own code.

function(orvel_use_plugin_juce target)
    target_include_directories(${target} PRIVATE "$<TARGET_PROPERTY:OrvelRCv2,INCLUDE_DIRECTORIES>")
    target_compile_definitions(${target} PRIVATE "$<TARGET_PROPERTY:OrvelRCv2,COMPILE_DEFINITIONS>")
    target_compile_options(${target} PRIVATE "$<TARGET_PROPERTY:OrvelRCv2,COMPILE_OPTIONS>")
    target_link_libraries(${target} PRIVATE OrvelRCv2)
endfunction()

file(GLOB ORVEL_SIM_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/*.cpp" "${CMAKE_SOURCE_DIR}/tools/*.h")
list(FILTER ORVEL_SIM_SOURCES EXCLUDE REGEX "/SimulatedUnitMain\\.cpp$")

add_library(OrvelSimulatedUnit STATIC ${ORVEL_SIM_SOURCES})
target_include_directories(OrvelSimulatedUnit PUBLIC "${CMAKE_SOURCE_DIR}/tools")
orvel_use_plugin_juce(OrvelSimulatedUnit)

add_executable(orvel-sim-unit tools/SimulatedUnitMain.cpp)
target_link_libraries(orvel-sim-unit PRIVATE OrvelSimulatedUnit)
orvel_use_plugin_juce(orvel-sim-unit)
