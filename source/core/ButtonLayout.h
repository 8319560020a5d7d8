#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Where and how the editor shows one switch, in the 2465 x 450 design space
    of the front plate. */
struct ButtonLayout
{
    juce::ParameterID parameterId;
    juce::String name;
    bool defaultValue = false;
    int x = 0, y = 0, width = 0, height = 0;
};
