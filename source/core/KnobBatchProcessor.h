#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

/** Carries control values to the unit. It keeps the newest value per
    parameter identifier and, every 5 ms, sends everything collected as one
    HTTP GET "/knob?id/value/id/value..." on a pool of its own; the reply is
    never looked at. */
class KnobBatchProcessor : public juce::Timer
{
public:
    KnobBatchProcessor();
    ~KnobBatchProcessor() override;

    /** Any thread. Queues value for identifier; the next request goes to the
        ip and port given with the most recent value. */
    void setKnob (const juce::String& identifier, float value, const juce::String& ip, int port);

    void timerCallback() override;

    /** Performs one request; what the unit answers is ignored. */
    static void sendKnobRequest (juce::String urlText);

    static constexpr int batchPeriodMs = 5;
    static constexpr int connectionTimeoutMs = 100;

private:
    juce::CriticalSection pendingLock;
    juce::HashMap<juce::String, juce::String> pendingValues;
    juce::ThreadPool requestPool{ 4 };
    juce::String targetIp;
    int targetPort = 80;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobBatchProcessor)
};
