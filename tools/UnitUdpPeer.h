#pragma once

#include "SimulatedUnitConfig.h"
#include "UnitState.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace Sim
{

/** The unit's UDP side: the data stream, the beacons and the answers to the
    discovery probe, all sent from the unit's own address, on one thread. */
class UnitUdpPeer : private juce::Thread
{
public:
    UnitUdpPeer (const SimulatedUnitConfig&, UnitState&);
    ~UnitUdpPeer() override;

    /** Binds the sockets and starts the thread; false when a bind fails. */
    bool start();
    void stop();

    void setStreamPaused (bool shouldPause) { streamPaused = shouldPause; }
    void sendDatagramNow();
    void sendBeaconNow();

private:
    void run() override;
    void answerProbe();
    juce::String streamTarget() const;
    bool send (const juce::String& host, int port, const juce::String& text);

    const SimulatedUnitConfig config;
    UnitState& state;
    std::atomic<bool> streamPaused{ false };
    juce::CriticalSection sendLock;
    std::unique_ptr<juce::DatagramSocket> sendSocket;
    std::unique_ptr<juce::DatagramSocket> discoverySocket;

    JUCE_DECLARE_NON_COPYABLE (UnitUdpPeer)
};

} // namespace Sim
