#pragma once

#include "NetworkPorts.h"
#include "platform/WakeSignal.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

/** Carries control values to the unit. It keeps the newest value per
    parameter identifier and turns everything collected into one HTTP GET
    "/knob?id/value/id/value..."; what the unit answers is not looked at.

    Requests go out one after the other on the sender's own thread, each
    waiting for the unit's answer, so the unit receives them in the order the
    values were given. Values given meanwhile wait, merged newest per
    identifier, for the next request, which starts at least a batch period
    after the one before. A request that did not reach the unit, or whose
    answer never came, is made again with the values no newer one has
    replaced, so the last value of every control lands however slowly the
    unit answers or however long it is away. With nothing to send, the thread
    sleeps until a value arrives. */
class KnobBatchProcessor : private juce::Thread
{
public:
    KnobBatchProcessor();
    ~KnobBatchProcessor() override;

    /** Any thread but a realtime one (it locks and allocates). Queues value for
        identifier, meant for the unit at ip and port. Values belong to the
        unit they were given for: a value given for another unit drops every
        value still waiting for the one before, and a request of theirs that
        fails is not made again. */
    void setKnob (const juce::String& identifier, float value, const juce::String& ip, int port);

    /** Any thread but a realtime one: the link has been made to a unit, whose
        own values are taken over, whether another one or the same again.
        Every value still waiting is dropped, and a request under way is not
        made again. */
    void unitChanged();

    /** Sets the function the sender's thread calls whenever it wakes, so that
        an owner can hand over values collected without locks (by calling
        setKnob). Passing an empty function returns only once a running call
        has ended. */
    void setValueSource (std::function<void()> source);

    /** Realtime-safe (no lock, no allocation, no wait): wakes the sender's
        thread to call the value source. */
    void valuesHandedOver() noexcept;

    /** Any thread but a realtime one: the values of identifier that wait to
        be sent or are in the request under way, whose answer has not come. */
    juce::Array<float> valuesUnderWay (const juce::String& identifier) const;

    /** Any thread but a realtime one: drops the values of identifier that
        wait to be sent, and keeps the one in the request under way from
        being sent again; a newer change on the unit supersedes them. */
    void withdraw (const juce::String& identifier);

    /** How a request ended. */
    enum class Outcome
    {
        answered,     // the unit began its answer
        notDelivered, // no connection, the send failed, or no answer in time
        noAddress     // the target is not an address: there is nothing to retry
    };

    /** Values that arrive together wait this long for each other. */
    static constexpr int gatherMs = 1;
    /** The least time between the starts of two requests. */
    static constexpr int batchPeriodMs = 5;
    static constexpr int connectionTimeoutMs = 250;
    /** How long an answer may take before the request counts as lost. */
    static constexpr int answerTimeoutMs = 5000;
    static constexpr int firstRetryDelayMs = 50;
    static constexpr int longestRetryDelayMs = 1000;
    /** The longest destruction waits for the thread; its waits end within a
        few milliseconds of being asked, whatever the network does. */
    static constexpr int stopTimeoutMs = 2000;

private:
    struct Batch
    {
        juce::String ip;
        int port = YAV::NetworkPorts::defaultHttpPort;
        juce::uint32 unitGeneration = 0;
        juce::HashMap<juce::String, juce::String> values;
    };

    void run() override;
    void collectFromValueSource();
    int millisecondsUntilNextRequest() const;
    void sendPendingValues();
    void takePendingValues (Batch&);
    bool keepForRetry (const Batch&);
    void requestEnded();
    void dropValuesOfOtherUnit();
    Outcome sendKnobRequest (const juce::String& urlText);
    bool waitForAnswer (std::intptr_t socketHandle);
    static juce::String urlTextFor (const Batch&);

    YAV::WakeSignal wakeSignal;

    mutable juce::CriticalSection pendingLock;
    juce::HashMap<juce::String, juce::String> pendingValues;
    juce::HashMap<juce::String, juce::String> valuesInRequest;
    juce::String targetIp;
    int targetPort = YAV::NetworkPorts::defaultHttpPort;
    // Counts the changes of unit; a request made before the last one is not retried.
    juce::uint32 unitGeneration = 0;
    double firstPendingAt = 0.0;
    double nextRequestAt = 0.0;

    int retryDelayMs = 0;

    // Set once, as the sender goes: ends a connection attempt or the wait
    // for an answer within one short slice.
    std::atomic<bool> stopping{ false };

    std::mutex valueSourceLock;
    std::function<void()> valueSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobBatchProcessor)
};
