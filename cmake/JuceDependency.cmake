# Debian's juce-modules-source package. Its version file only accepts an exact
# match, so no version is requested here.
find_package(JUCE CONFIG REQUIRED)

include(JuceWarnings)
include(JuceCompileOrder)
include(JuceVst3StatePatch)
