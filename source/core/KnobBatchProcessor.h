#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

/** Carries control values to the unit. It keeps the newest value per
    parameter identifier and, every 5 ms, turns everything collected into one
    HTTP GET "/knob?id/value/id/value..."; the reply is never looked at.

    Requests go out one after the other on the sender's own thread, so the unit
    receives them in the order the values were given. The batches that wait
    meanwhile become one request: merged, newest value per identifier, while
    the unit answers; once it has not (it has gone, and each attempt costs its
    time-outs), the newest batch supersedes the waiting ones, so nothing piles
    up. */
class KnobBatchProcessor : public juce::Timer, private juce::Thread
{
public:
    KnobBatchProcessor();
    ~KnobBatchProcessor() override;

    /** Any thread but a realtime one (it locks and allocates). Queues value for
        identifier; the next request goes to the ip and port given with the
        most recent value. */
    void setKnob (const juce::String& identifier, float value, const juce::String& ip, int port);

    /** Message thread, every 5 ms: closes the batch collected since the last
        call and hands it to the sender's thread. */
    void timerCallback() override;

    /** Sets the function the sender's thread calls every 5 ms so that an owner
        can hand over values collected without locks (by calling setKnob);
        a batch that receives such values goes out at once, since they have
        waited for up to a period already. Passing an empty function returns
        only once a running call has ended. */
    void setValueSource (std::function<void()> source);

    /** Performs one request; true when the unit answered. What it answers is
        ignored. */
    static bool sendKnobRequest (juce::String urlText);

    static constexpr int batchPeriodMs = 5;
    static constexpr int connectionTimeoutMs = 100;

private:
    struct Batch
    {
        juce::String ip;
        int port = 80;
        juce::HashMap<juce::String, juce::String> values;
    };

    void run() override;
    bool collectFromValueSource();
    void queuePendingBatch();
    juce::String takeQueuedRequest (bool unitAnswered);

    juce::CriticalSection pendingLock;
    juce::HashMap<juce::String, juce::String> pendingValues;
    juce::String targetIp;
    int targetPort = 80;
    juce::uint64 valuesGiven = 0;
    std::deque<std::unique_ptr<Batch>> queuedBatches;

    std::mutex valueSourceLock;
    std::function<void()> valueSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobBatchProcessor)
};
