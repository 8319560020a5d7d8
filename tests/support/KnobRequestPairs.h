#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

namespace TestSupport
{
/** The identifier/value pairs of every "/knob?" request in a unit's request
    log, in arrival order. */
inline std::vector<std::map<juce::String, float>> knobRequestPairs (const juce::StringArray& requestLog)
{
    std::vector<std::map<juce::String, float>> requests;

    for (const auto& target : requestLog)
    {
        if (!target.startsWith ("/knob?"))
            continue;

        const auto fields =
            juce::StringArray::fromTokens (target.fromFirstOccurrenceOf ("?", false, false), "/", {});
        std::map<juce::String, float> pairs;

        for (int i = 0; i + 1 < fields.size(); i += 2)
            pairs[fields[i]] = fields[i + 1].getFloatValue();

        requests.push_back (pairs);
    }

    return requests;
}
} // namespace TestSupport
