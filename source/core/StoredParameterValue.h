#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace YAV
{

/** A parameter value read back from outside the program (a host's project, a
    preset file): "nan" reads as a number but is none and counts as 0, anything
    else is clamped to the parameter's range and snapped to its steps, so that
    neither the host nor the unit ever sees a value the parameter cannot hold. */
struct StoredParameterValue
{
    /** The number a stored text holds, read as the framework reads it, with one
        exception: an exponent of more than four digits, on which the
        framework's reading overflows, makes the text no number (0). */
    static double readNumber (const juce::String& text);

    /** True for a finite number written as this program writes one (an
        optional sign, digits with an optional fraction, an exponent of at
        most four digits) and nothing else around it. */
    static bool isFiniteNumber (const juce::String& text);

    /** The stored text's value in the parameter's own range. */
    static float toLegal (const juce::RangedAudioParameter& parameter, const juce::String& storedText);

    /** The same on the parameter's 0..1 scale. */
    static float toNormalised (const juce::RangedAudioParameter& parameter, const juce::String& storedText);
};

} // namespace YAV
