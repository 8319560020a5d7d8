/*
 * Drives the message loop in short slices, re-checking a condition between them until it holds or
 * a deadline passes.
 */
#include "MessageLoop.h"

#include <juce_events/juce_events.h>

namespace TestSupport
{
namespace
{
// Each slice is 5 ms, so the condition is checked again about that often.
constexpr int sliceMs = 5;
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (sliceMs);
    }

    return true;
}

void runMessageLoopFor (int durationMs)
{
    // The condition never holds, so the loop runs for the whole duration.
    runMessageLoopUntil ([] { return false; }, durationMs);
}
} // namespace TestSupport
