#pragma once

#include "SimulatedUnitConfig.h"
#include "UnitHttpServer.h"
#include "UnitState.h"
#include "UnitUdpPeer.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace Sim
{

/** A stand-in for one Orvel unit on the network: its HTTP server ("/dinfo",
    "/info", "/knob?"), its data stream, its discovery answers and beacons, and a
    control surface through which tests turn its knobs and make it misbehave.
    Every member function is thread-safe. */
class SimulatedUnit : private UnitHttpServer::Responder
{
public:
    explicit SimulatedUnit (SimulatedUnitConfig);
    ~SimulatedUnit() override;

    /** Binds the sockets and starts the threads; false if it could not bind. */
    bool start();

    /** Goes away: closes every socket, stops the stream and the beacons. The
        knob array is kept. */
    void stop();

    /** Comes back, possibly at another address, on the same HTTP port. */
    bool restartAt (const juce::String& newAddress);

    //==============================================================================
    /** As if turned on the unit's front panel; index 0..13. */
    void setKnob (int index, float value);

    /** As last set by the unit itself or by a "/knob?" request. */
    float getKnob (int index) const;

    void setOverride (int index, bool isOverridden);
    void setMeter (int level);
    void setStreamPaused (bool shouldPause);
    void setHttpBehaviour (HttpBehaviour, int httpDelayMs = 0);

    /** The next count requests for exactly target (e.g. "/info") are answered
        with a server error, as by a unit still booting. */
    void failNextRequests (const juce::String& target, int count);

    /** Every reply from now on waits a delay drawn evenly from [minMs, maxMs]
        (pass the same value twice for a fixed delay, 0 for none). The request
        is applied and logged at once; only the answer is late. */
    void setReplyDelay (int minMs, int maxMs);
    /** A request's values are kept at whole positions, as the unit does. */
    void setKeepsWholePositions (bool shouldKeepWholePositions);
    void sendDatagramNow();
    void sendBeaconNow();

    /** The data datagrams it has sent since it was made. */
    int getDatagramsSent() const { return state.getDatagramsSent(); }

    /** Request targets in arrival order, e.g. "/knob?1/127/10/1". */
    juce::StringArray getRequestLog() const;

    /** Arrival times of the logged requests (juce::Time::getMillisecondCounterHiRes). */
    std::vector<double> getRequestTimes() const;
    void clearRequestLog();

    /** True once the log holds at least count entries. */
    bool waitForRequests (int count, int timeoutMs) const;

    /** The bound port once started (useful with httpPort 0), else the configured one. */
    int getHttpPort() const;
    juce::String getAddress() const;
    juce::String getSerial() const;

private:
    HttpBehaviour getBehaviour() const override { return behaviour; }
    int getDelayMs() const override { return delayMs; }
    int nextReplyDelayMs() override;
    juce::String respond (const juce::String& target, const juce::String& peerAddress,
                          HttpBehaviour) override;
    juce::String pageFor (const juce::String& target);
    bool takeFailureFor (const juce::String& target);
    void stopLocked();

    mutable std::mutex lifeLock;
    SimulatedUnitConfig config;
    UnitState state;
    std::atomic<HttpBehaviour> behaviour{ HttpBehaviour::normal };
    std::atomic<int> delayMs{ 0 };
    std::atomic<bool> streamPaused{ false };
    mutable std::mutex replyDelayLock;
    juce::Random replyDelayRandom;
    int replyDelayMinMs = 0;
    int replyDelayMaxMs = 0;
    mutable std::mutex failingLock;
    juce::String failingTarget;
    int failuresLeft = 0;
    UnitHttpServer httpServer{ *this };
    std::unique_ptr<UnitUdpPeer> udpPeer;
    bool running = false;

    JUCE_DECLARE_NON_COPYABLE (SimulatedUnit)
};

} // namespace Sim
