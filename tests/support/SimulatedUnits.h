#pragma once

#include "SimulatedUnit.h"
#include "UnitMessages.h"
#include "support/KnobRequestPairs.h"

#include <array>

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

/** The data datagram of everything the unit holds now, no knob overridden. */
inline juce::String datagramOf (const Sim::SimulatedUnit& unit)
{
    std::array<float, 14> values{};
    std::array<bool, 14> overrides{};

    for (int i = 0; i < 14; ++i)
        values[(size_t)i] = unit.getKnob (i);

    return Sim::UnitMessages::makeDeviceDataDatagram (values.data(), overrides.data(), 14, 0);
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
