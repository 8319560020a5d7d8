# The panel's pictures and typeface, embedded in every format as the binary
# data target OrvelRCv2Assets (namespace BinaryData).
#
# The pictures are drawn at build time by tools/panel-art. A cross build
# cannot run a program it compiles for the target, so there the generator is
# configured and built on its own with the host's compiler.

find_file(ORVEL_FONT_REGULAR Lato-Regular.ttf PATHS /usr/share/fonts/truetype/lato NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
find_file(ORVEL_FONT_BOLD Lato-Bold.ttf PATHS /usr/share/fonts/truetype/lato NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

if(NOT ORVEL_FONT_REGULAR OR NOT ORVEL_FONT_BOLD)
    message(FATAL_ERROR "The Lato typeface is missing: run scripts/install-dependencies.sh (package fonts-lato).")
endif()

set(ORVEL_PANEL_ART_DIR "${CMAKE_BINARY_DIR}/panel-art")
set(ORVEL_PANEL_ART_PICTURES
    OrvelRCFront.png
    Potiv2.png
    KnobOff.png
    KnobOn.png
    RahmenOrvel.png
    Menu.png
    Menu_Down.png
    logo.png)
list(TRANSFORM ORVEL_PANEL_ART_PICTURES PREPEND "${ORVEL_PANEL_ART_DIR}/" OUTPUT_VARIABLE orvelPanelArtFiles)

# A build may run a generator built elsewhere instead of building its own: the
# test command hands its instrumented and Windows builds the plain Linux
# build's, which draws the same pictures in a fraction of an instrumented
# one's time.
set(ORVEL_PANEL_ART_TOOL "" CACHE FILEPATH "A built tools/panel-art generator to run instead of building one")

if(ORVEL_PANEL_ART_TOOL)
    set(orvelPanelArtTool "${ORVEL_PANEL_ART_TOOL}")
    set(orvelPanelArtToolDependency "${ORVEL_PANEL_ART_TOOL}")
elseif(CMAKE_CROSSCOMPILING)
    include(ExternalProject)

    set(orvelHostLauncher "")
    if(CCACHE_PROGRAM)
        set(orvelHostLauncher
            "-DCMAKE_C_COMPILER_LAUNCHER=${CCACHE_PROGRAM}"
            "-DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM}")
    endif()

    set(orvelPanelArtHostDir "${CMAKE_BINARY_DIR}/panel-art-host")
    set(orvelPanelArtTool "${orvelPanelArtHostDir}/orvel-panel-art")

    ExternalProject_Add(OrvelPanelArtHostTool
        SOURCE_DIR "${CMAKE_SOURCE_DIR}/tools/panel-art"
        BINARY_DIR "${orvelPanelArtHostDir}"
        CMAKE_GENERATOR "${CMAKE_GENERATOR}"
        CMAKE_ARGS
            -DCMAKE_BUILD_TYPE=Release
            -DCMAKE_C_COMPILER=cc
            -DCMAKE_CXX_COMPILER=c++
            ${orvelHostLauncher}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON
        BUILD_BYPRODUCTS "${orvelPanelArtTool}")
    set(orvelPanelArtToolDependency OrvelPanelArtHostTool "${orvelPanelArtTool}")
else()
    add_subdirectory("${CMAKE_SOURCE_DIR}/tools/panel-art" "${CMAKE_BINARY_DIR}/panel-art-tool")
    set(orvelPanelArtTool "$<TARGET_FILE:orvel-panel-art>")
    set(orvelPanelArtToolDependency orvel-panel-art)
endif()

add_custom_command(
    OUTPUT ${orvelPanelArtFiles}
    COMMAND "${orvelPanelArtTool}" "${ORVEL_PANEL_ART_DIR}" "${ORVEL_FONT_REGULAR}" "${ORVEL_FONT_BOLD}"
    DEPENDS ${orvelPanelArtToolDependency}
    COMMENT "Drawing the panel's pictures"
    VERBATIM)

# The label typeface goes in under the resource name the editor uses; the
# bold weight goes in for the painters, which draw the print again at the
# size on screen.
set(orvelTypeface "${ORVEL_PANEL_ART_DIR}/BeatriceRegular.ttf")
configure_file("${ORVEL_FONT_REGULAR}" "${orvelTypeface}" COPYONLY)
set(orvelBoldTypeface "${ORVEL_PANEL_ART_DIR}/PanelPrintBold.ttf")
configure_file("${ORVEL_FONT_BOLD}" "${orvelBoldTypeface}" COPYONLY)

# juce_add_binary_data insists that its sources exist at configure time: give
# it empty stand-ins, which the generator replaces on the first build.
foreach(picture IN LISTS orvelPanelArtFiles)
    if(NOT EXISTS "${picture}")
        file(WRITE "${picture}" "")
    endif()
endforeach()

juce_add_binary_data(OrvelRCv2Assets
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${orvelPanelArtFiles} "${orvelTypeface}" "${orvelBoldTypeface}")

# JUCE's encoding step depends only on its list of files, not on their
# contents: make it run again whenever a picture or the typeface changes.
add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_OrvelRCv2Assets/JuceLibraryCode/BinaryData1.cpp"
    APPEND
    DEPENDS ${orvelPanelArtFiles} "${orvelTypeface}" "${orvelBoldTypeface}")

set_target_properties(OrvelRCv2Assets PROPERTIES POSITION_INDEPENDENT_CODE ON)

target_link_libraries(OrvelRCv2 PUBLIC OrvelRCv2Assets)

include("${CMAKE_SOURCE_DIR}/tools/panel-art/PanelPainters.cmake")
target_link_libraries(OrvelRCv2 PRIVATE OrvelPanelPainters)

# Screenshots of the pictures as the widgets draw them (scripts/panel-screenshots.sh).
if(NOT CMAKE_CROSSCOMPILING)
    add_executable(orvel-panel-preview "${CMAKE_SOURCE_DIR}/tools/panel-art/PanelPreviewMain.cpp")
    target_link_libraries(orvel-panel-preview PRIVATE OrvelRCv2)
    orvel_borrow_plugin_settings(orvel-panel-preview)
    target_include_directories(orvel-panel-preview PRIVATE "${CMAKE_SOURCE_DIR}/tools/panel-art")
endif()
