// The state block a host hands back from a saved project, restored through
// setStateInformation.

#include "FuzzSupport.h"

#include "UntrustedText.h"
#include "core/PluginProcessor.h"

#include <cmath>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = FuzzSupport::getRig<YAV::PluginProcessor>();

    processor.setStateInformation (data, (int)juce::jmin (size, (size_t)std::numeric_limits<int>::max()));

    for (auto* parameter : processor.getParameters())
        if (!std::isfinite (parameter->getValue()) || parameter->getValue() < 0.0f ||
            parameter->getValue() > 1.0f)
            __builtin_trap();

    // What was restored is saved again with the project, and must load again.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    if (saved.getSize() > 8 && !YAV::UntrustedText::isStrictUtf8 (
                                   static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9))
        __builtin_trap();

    FuzzSupport::requireReadableStateBlock (saved);

    return 0;
}
