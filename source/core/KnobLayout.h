#pragma once

#include "Controls.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Where and how the editor shows one knob, in the 2465 x 450 design space
    of the front plate. */
struct KnobLayout
{
    juce::ParameterID parameterId;
    juce::String name;
    float minValue = YAV::knobMinimum;
    float maxValue = YAV::knobMaximum;
    float defaultValue = YAV::knobDefault;
    int x = 0, y = 0, width = 0, height = 0;
};
