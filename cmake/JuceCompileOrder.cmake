# Ninja starts the compiles that are ready in the order they are listed, and a
# target lists its modules' sources after its own. JUCE's GUI module is one
# compile that takes longer than the rest of a target on every core together:
# listed last, it starts last and holds up everything that links the target.
#
#   juce_compile_gui_module_first(TARGET)
#       Lists juce_gui_basics first among TARGET's sources. Call it before
#       adding the target's own sources; the module must be one it links.

function(juce_compile_gui_module_first target)
    get_target_property(guiModuleSources juce::juce_gui_basics INTERFACE_JUCE_MODULE_SOURCES)
    target_sources(${target} PRIVATE ${guiModuleSources})
endfunction()
