# The painters that draw the panel's pictures: the generator draws the
# design-size pictures with them at build time, the editor draws the same
# pictures again at their size on screen. The sources compile into each
# program that links the target, with that program's own JUCE configuration,
# as JUCE's own modules do: a library built once would carry a second,
# differently configured copy of JUCE into the plug-in.
if(NOT TARGET OrvelPanelPainters)
    add_library(OrvelPanelPainters INTERFACE)

    set(orvelPanelPainterSources
        BrushedMetal.cpp
        FrontPlatePainter.cpp
        KnobStripPainter.cpp
        LogoPainter.cpp
        MenuButtonPainter.cpp
        MeterFramePainter.cpp
        PanelTypefaces.cpp
        SwitchCapPainter.cpp)
    list(TRANSFORM orvelPanelPainterSources PREPEND "${CMAKE_CURRENT_LIST_DIR}/")

    target_sources(OrvelPanelPainters INTERFACE ${orvelPanelPainterSources})

    # The meter's printed scale comes from the editor's own needle scale.
    target_include_directories(OrvelPanelPainters INTERFACE
        "${CMAKE_CURRENT_LIST_DIR}"
        "${CMAKE_CURRENT_LIST_DIR}/../../source")
endif()
