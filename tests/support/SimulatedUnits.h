#pragma once

#include "SimulatedUnit.h"
#include "support/KnobRequestPairs.h"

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
} // namespace TestSupport
