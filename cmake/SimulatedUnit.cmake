# The simulated Orvel unit (tools/): a library that tests start in-process and
# the command-line program orvel-sim-unit for the demo and end-to-end checks.
# It is built with the plug-in's JUCE configuration and links the shared-code
# library only for JUCE itself; it includes none of the plug-in's own code.

file(GLOB ORVEL_SIM_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tools/*.cpp" "${CMAKE_SOURCE_DIR}/tools/*.h")
list(FILTER ORVEL_SIM_SOURCES EXCLUDE REGEX "/SimulatedUnitMain\\.cpp$")

add_library(OrvelSimulatedUnit STATIC ${ORVEL_SIM_SOURCES})
target_include_directories(OrvelSimulatedUnit PUBLIC "${CMAKE_SOURCE_DIR}/tools")
target_link_libraries(OrvelSimulatedUnit PRIVATE OrvelRCv2)
orvel_borrow_plugin_settings(OrvelSimulatedUnit)

add_executable(orvel-sim-unit tools/SimulatedUnitMain.cpp)
target_link_libraries(orvel-sim-unit PRIVATE OrvelSimulatedUnit OrvelRCv2)
orvel_borrow_plugin_settings(orvel-sim-unit)
