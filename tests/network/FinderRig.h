/*
 * Builds a Broadcast, a TcpIp and a DeviceFinder on one shared state tree, with the finder given
 * the other two modules.
 */
#pragma once

#include "StateIdentifiers.h"
#include "yav_broadcast/Broadcast.h"
#include "yav_device_finder/DeviceFinder.h"
#include "yav_tcp_ip/TcpIp.h"

#include <memory>

namespace NetworkTestSupport
{

/** The three modules on one state tree, as the processor wires them. */
struct FinderRig
{
    explicit FinderRig (int httpPort)
    {
        state.setProperty (StateIdentifiers::DEVICE_NAME, "ORVELRC", nullptr);
        state.setProperty (StateIdentifiers::HTTP_PORT, httpPort, nullptr);
        broadcast = std::make_unique<YAV::Broadcast> ("ORVELRC", &state);
        tcpIp = std::make_unique<YAV::TcpIp> ("ORVELRC", &state);
        // The finder gets raw pointers to modules the rig owns; members are destroyed in reverse
        // order, so the finder goes first.
        finder = std::make_unique<YAV::DeviceFinder> (tcpIp.get(), broadcast.get(), &state);
        state.setProperty (StateIdentifiers::DEVICE_IP, juce::String(), nullptr);
    }

    // Declared before the modules, so it is built before them and outlives every module holding
    // its address.
    juce::ValueTree state{ "ORVELRC" };
    std::unique_ptr<YAV::Broadcast> broadcast;
    std::unique_ptr<YAV::TcpIp> tcpIp;
    std::unique_ptr<YAV::DeviceFinder> finder;
};

} // namespace NetworkTestSupport
