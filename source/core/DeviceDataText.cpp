/*
 * Turns the knobs text and the compression text into the unit's values through BoundedJson. Each
 * text keeps only its own member and fails whole on any wrong shape.
 */
#include "DeviceDataText.h"

#include "BoundedJson.h"

namespace YAV
{

namespace
{
const juce::Identifier knobsMember ("knobs");
const juce::Identifier compMember ("comp");
} // namespace

std::optional<juce::Array<juce::var>> DeviceDataText::readKnobs (const juce::String& knobsText)
{
    const auto parsed = BoundedJson::parse (knobsText, { knobsMember });
    const auto* object = parsed.getDynamicObject();

    if (object == nullptr)
        return std::nullopt;

    // An object without knobs gives an empty list, not a failure.
    if (!object->hasProperty (knobsMember))
        return juce::Array<juce::var>();

    const auto* knobs = object->getProperty (knobsMember).getArray();

    if (knobs == nullptr)
        return std::nullopt;

    for (const auto& control : *knobs)
        if (!control.isArray())
            return std::nullopt;

    return *knobs;
}

std::optional<int> DeviceDataText::readComp (const juce::String& compText)
{
    const auto comp = BoundedJson::parse (compText, { compMember }).getProperty (compMember, {});

    // A missing comp or a text that is not an object gives void and so nothing; int64 and double
    // values are refused too.
    if (!comp.isInt())
        return std::nullopt;

    return (int)comp;
}

} // namespace YAV
