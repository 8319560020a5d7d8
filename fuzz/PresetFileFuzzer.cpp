// A preset file, which users exchange and edit by hand, loaded by the preset
// service.

#include "FuzzSupport.h"

#include "core/PluginProcessor.h"

#include <cmath>
#include <limits>
#include "service/BoundedXmlParser.h"
#include "service/PresetManager.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = FuzzSupport::getRig<YAV::PluginProcessor>();
    auto& presets = *processor.presetManager;

    const auto file = presets.getPresetFile ("fuzz");
    file.replaceWithData (data, size);
    presets.loadPreset ("fuzz");

    for (auto* parameter : processor.getParameters())
        if (!std::isfinite (parameter->getValue()) || parameter->getValue() < 0.0f ||
            parameter->getValue() > 1.0f)
            __builtin_trap();

    // Whatever was loaded goes into the next preset and the project, and
    // both must load again.
    FuzzSupport::requireValidText (processor.apvts.state.toXmlString());

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    FuzzSupport::requireReadableStateBlock (saved);

    presets.savePreset ("fuzz saved");
    const auto savedPreset = Service::BoundedXmlParser::parseFile (presets.getPresetFile ("fuzz saved"));

    if (savedPreset == nullptr || savedPreset->getTagName() != "ORVELRC")
        __builtin_trap();

    return 0;
}
