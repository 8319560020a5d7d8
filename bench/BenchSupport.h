#pragma once

#include <juce_events/juce_events.h>

#include <sys/resource.h>

#include <functional>

namespace BenchSupport
{
/** True when this process sees no network but loopback: a namespace of its own. */
inline bool insidePrivateNetwork()
{
    for (const auto& address : juce::IPAddress::getAllAddresses())
        if (!address.toString().startsWith ("127."))
            return false;

    return true;
}

/** Runs the message loop until the condition holds or the time is up. */
inline bool runLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

/** User and system CPU time of the whole process so far. */
inline double processCpuSeconds()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec / 1.0e6 +
           (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec / 1.0e6;
}
} // namespace BenchSupport
