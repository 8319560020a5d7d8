#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

/** Carries control values to the unit. It keeps the newest value per
    parameter identifier and sends what it has collected as one HTTP GET
    "/knob?id/value/id/value..." at most every 5 ms; the reply is never looked at.

    Requests go out one after the other on the sender's own thread, so the unit
    receives them in the order the values were given. While a request is under
    way (a unit that has gone holds it for the connection time-out), newer
    values wait in the one pending batch, newest per identifier, so nothing
    piles up. */
class KnobBatchProcessor : private juce::Thread
{
public:
    KnobBatchProcessor();
    ~KnobBatchProcessor() override;

    /** Any thread but a realtime one (it locks and allocates). Queues value for
        identifier; the next request goes to the ip and port given with the
        most recent value. The first value of a batch opens it; the batch goes
        out 5 ms later with everything given meanwhile. */
    void setKnob (const juce::String& identifier, float value, const juce::String& ip, int port);

    /** Sets the function the sender's thread calls every batch period, before
        it looks at the pending values, so that an owner can hand over values
        that were collected without locks (by calling setKnob). Values it hands
        over go out at once: they have waited for up to a period already.
        Passing an empty function returns only once a running call has ended. */
    void setValueSource (std::function<void()> source);

    /** Performs one request; what the unit answers is ignored. */
    static void sendKnobRequest (juce::String urlText);

    static constexpr int batchPeriodMs = 5;
    static constexpr int connectionTimeoutMs = 100;

private:
    void run() override;
    void collectFromValueSource();

    /** The request text of the pending batch when it is due, else empty;
        waitMs says how long until it will be. */
    juce::String takeDueBatch (int& waitMs);

    juce::CriticalSection pendingLock;
    juce::HashMap<juce::String, juce::String> pendingValues;
    juce::String targetIp;
    int targetPort = 80;
    juce::uint32 batchOpenedAt = 0;

    std::mutex valueSourceLock;
    std::function<void()> valueSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobBatchProcessor)
};
