# The CLAP host of the real-host tests: our own, written against the CLAP
# headers of the clap-juce-extensions dependency, compiled into OrvelHostTests
# beside the VST3 and VST2 hosts (the VST3 is its reference). Its plug-in
# window is a bare native window, made with the platform's own calls.

if(WIN32)
    set(orvelClapParentWindow tests/host/ClapParentWindowWin32.cpp)
else()
    find_package(X11 REQUIRED)
    set(orvelClapParentWindow tests/host/ClapParentWindowX11.cpp)
    target_link_libraries(OrvelHostTests PRIVATE X11::X11)
endif()

target_sources(OrvelHostTests PRIVATE
    tests/host/ClapHost.cpp
    tests/host/ClapHostTests.cpp
    ${orvelClapParentWindow})
target_include_directories(OrvelHostTests SYSTEM PRIVATE "${ORVEL_CLAP_INCLUDE_DIR}")

set_property(SOURCE tests/host/ClapHostTests.cpp APPEND PROPERTY COMPILE_DEFINITIONS
    ORVEL_CLAP_PLUGIN_PATH="$<TARGET_FILE:OrvelRCv2_CLAP>"
    ORVEL_VST3_PLUGIN_PATH="${orvelVst3LoadPath}"
    ORVEL_CLAP_ID="${ORVEL_CLAP_ID}")

add_dependencies(OrvelHostTests OrvelRCv2_CLAP)
