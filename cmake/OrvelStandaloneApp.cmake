# The standalone program's application class is our own (the framework's,
# with a gate in front of its settings file): the framework's standalone
# client then leaves its own out and calls juce_CreateApplication.
target_compile_definitions(OrvelRCv2_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
target_sources(OrvelRCv2_Standalone PRIVATE "${CMAKE_SOURCE_DIR}/source/standalone/StandaloneApp.cpp")
