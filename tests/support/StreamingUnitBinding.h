#pragma once

#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/SimulatedUnits.h"

#include <memory>
#include <string>

namespace TestSupport
{
/** A simulated unit that streams its data to a free local port, and a
    processor bound to it as a restored project binds one: the unit's HTTP
    port, serial, address and data port in the processor's state. A restore's
    identity check reaches the same unit. The unit's first datagram ends the
    take-over phase; whoever uses this waits for that (isBound) in a message
    loop of their own. */
class StreamingUnitBinding
{
public:
    ~StreamingUnitBinding()
    {
        processor.reset();
        unit.reset();
    }

    /** Starts the unit and binds a new processor to it; false when the unit
        could not bind its sockets. */
    bool startStreamingUnit (int streamIntervalMs)
    {
        // On 127.0.0.1: under Wine a unit's datagrams leave from there
        // whichever loopback address it binds.
        auto config = quietUnitConfig ("127.0.0.1");
        config.dataPort = freeUdpPort();
        config.dataTarget = "127.0.0.1";
        config.streamIntervalMs = streamIntervalMs;
        unit = std::make_unique<Sim::SimulatedUnit> (config);

        if (!unit->start())
            return false;

        httpPort = std::make_unique<ScopedEnvironmentVariable> ("YAV_DEVICE_HTTP_PORT",
                                                                std::to_string (unit->getHttpPort()));

        processor = std::make_unique<YAV::PluginProcessor>();
        auto& state = processor->apvts.state;
        state.setProperty (StateIdentifiers::HTTP_PORT, unit->getHttpPort(), nullptr);
        state.setProperty (StateIdentifiers::SERIAL, unit->getSerial(), nullptr);
        state.setProperty (StateIdentifiers::DEVICE_IP, unit->getAddress(), nullptr);
        state.setProperty (StateIdentifiers::DEVICE_PORT, config.dataPort, nullptr);
        return true;
    }

    /** The take-over phase has ended: the unit's data has arrived. */
    bool isBound() const { return !(bool)processor->apvts.state[StateIdentifiers::PLUGIN_INIT]; }

    std::unique_ptr<Sim::SimulatedUnit> unit;
    std::unique_ptr<ScopedEnvironmentVariable> httpPort;
    std::unique_ptr<YAV::PluginProcessor> processor;
};
} // namespace TestSupport
