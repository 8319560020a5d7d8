#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace YAV
{

/** Calls a function on the message thread at a fixed period for as long as it
    lives: for an owner that already uses its own timer for something else. */
class PeriodicCallback : private juce::Timer
{
public:
    PeriodicCallback (int periodMs, std::function<void()> callbackToUse)
        : callback (std::move (callbackToUse))
    {
        startTimer (periodMs);
    }

    ~PeriodicCallback() override { stopTimer(); }

private:
    void timerCallback() override { callback(); }

    std::function<void()> callback;

    JUCE_DECLARE_NON_COPYABLE (PeriodicCallback)
};

} // namespace YAV
