# The CLAP format of the plug-in, made by clap-juce-extensions from the same
# JUCE target as the other formats: name, vendor and version come from it.
# Target OrvelRCv2_CLAP, artefact CLAP/OrvelRCv2.clap.

include(ClapJuceExtensions)

set(ORVEL_CLAP_ID "com.brannow.orvelrcv2")

clap_juce_extensions_plugin(TARGET OrvelRCv2
    CLAP_ID "${ORVEL_CLAP_ID}"
    CLAP_FEATURES audio-effect)

get_target_property(orvelClapSources clap_juce_sources INTERFACE_SOURCES)
set_property(SOURCE ${orvelClapSources} APPEND PROPERTY COMPILE_OPTIONS -w)
