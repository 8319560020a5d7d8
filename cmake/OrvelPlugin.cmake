# The plug-in in every format, built around one static library of shared code
# (the target OrvelRCv2). The format targets and the tests all link that one
# library, so the tests exercise exactly the objects the plug-ins run.

set(ORVEL_FORMATS Standalone VST3 VST)

juce_add_plugin(OrvelRCv2
    PRODUCT_NAME "OrvelRCv2"
    COMPANY_NAME "Brannow"
    VERSION 2.1.4
    PLUGIN_MANUFACTURER_CODE Manu
    PLUGIN_CODE Orvc
    FORMATS ${ORVEL_FORMATS}
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Fx
    VST2_CATEGORY kPlugCategEffect
    COPY_PLUGIN_AFTER_BUILD FALSE)

# Hosts name a VST2 plug-in after its file: no "lib" in front of it.
set_target_properties(OrvelRCv2_VST PROPERTIES PREFIX "")

# Own code lives in fixed folders; each folder is taken whole so that adding a
# class means adding its two files, nothing more.
set(ORVEL_SOURCE_DIRS
    modules/shared
    modules/shared/platform
    modules/yav_tcp_ip/yav_tcp_ip
    modules/yav_broadcast/yav_broadcast
    modules/yav_device_finder/yav_device_finder
    source/core
    source/service
    source/editor
    source/gui)

set(ORVEL_SOURCES "")
foreach(dir IN LISTS ORVEL_SOURCE_DIRS)
    file(GLOB dirSources CONFIGURE_DEPENDS
        "${CMAKE_SOURCE_DIR}/${dir}/*.cpp"
        "${CMAKE_SOURCE_DIR}/${dir}/*.h")
    list(APPEND ORVEL_SOURCES ${dirSources})
endforeach()

juce_compile_gui_module_first(OrvelRCv2)
target_sources(OrvelRCv2 PRIVATE ${ORVEL_SOURCES})

target_include_directories(OrvelRCv2 PUBLIC
    "${CMAKE_SOURCE_DIR}/modules/shared"
    "${CMAKE_SOURCE_DIR}/modules/yav_tcp_ip"
    "${CMAKE_SOURCE_DIR}/modules/yav_broadcast"
    "${CMAKE_SOURCE_DIR}/modules/yav_device_finder"
    "${CMAKE_SOURCE_DIR}/source")

target_compile_definitions(OrvelRCv2
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        # Lets the test suites pump the message loop from the test thread.
        # Nothing in the plug-in runs a modal loop.
        JUCE_MODAL_LOOPS_PERMITTED=1)

target_link_libraries(OrvelRCv2
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_gui_extra
    PUBLIC
        OrvelJuceHeaders
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

include(OrvelPlatform)
