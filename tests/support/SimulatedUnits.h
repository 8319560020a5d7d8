#pragma once

#include "SimulatedUnit.h"

#include <map>
#include <vector>

namespace TestSupport
{
/** A UDP port nobody uses right now, found by letting the system pick one.
    Fixed port numbers would let two test runs on one machine (or two suites in
    parallel) feed each other's receivers. */
inline int freeUdpPort()
{
    juce::DatagramSocket probe;
    return probe.bindToPort (0) ? probe.getBoundPort() : -1;
}

/** A simulated unit on a free HTTP port that streams nothing by itself, so
    that each test decides when a datagram goes out. */
inline Sim::SimulatedUnitConfig quietUnitConfig (const juce::String& address = "127.0.0.2")
{
    Sim::SimulatedUnitConfig config;
    config.address = address;
    config.httpPort = 0;
    config.streamIntervalMs = 0;
    return config;
}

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
