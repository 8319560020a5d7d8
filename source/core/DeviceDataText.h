#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace YAV
{

/** Reads the two texts that the receiver makes of each datagram of the unit,
    the knobs text and the compression text, each whole or not at all.

    Each text counts only for its own member: a "comp" inside the knobs text
    or a "knobs" inside the compression text is no data of the unit, and no
    other member name of the text is kept (see BoundedJson).
*/
struct DeviceDataText
{
    /** The controls of a knobs text, every one of them an array; empty when
        the text has no "knobs" member. Nothing when the text does not parse,
        is not an object, or its "knobs" is not an array of arrays. */
    static std::optional<juce::Array<juce::var>> readKnobs (const juce::String& knobsText);

    /** The compression level, when the text is an object whose "comp" is an
        integer. */
    static std::optional<int> readComp (const juce::String& compText);
};

} // namespace YAV
