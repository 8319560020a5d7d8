#include "StoredParameterValue.h"

#include <cmath>

namespace YAV
{

float StoredParameterValue::toLegal (const juce::RangedAudioParameter& parameter, double storedValue)
{
    const auto& range = parameter.getNormalisableRange();

    // An infinity is only out of range.
    if (std::isnan (storedValue))
        storedValue = 0.0;

    const auto inRange = (float)juce::jlimit ((double)range.start, (double)range.end, storedValue);
    return range.snapToLegalValue (inRange);
}

float StoredParameterValue::toNormalised (const juce::RangedAudioParameter& parameter, double storedValue)
{
    return parameter.getNormalisableRange().convertTo0to1 (toLegal (parameter, storedValue));
}

} // namespace YAV
