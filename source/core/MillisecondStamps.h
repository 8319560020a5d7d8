#pragma once

#include <juce_core/juce_core.h>

namespace YAV
{

/** Echo, send and await stamps taken from the 32-bit millisecond counter,
    which wraps after 49.7 days of uptime. A stamp is never 0 (0 means "none"),
    and stamps are compared only through unsigned 32-bit differences, so that
    a stamp taken before the wrap still compares right after it. Stamps stored
    in wider variables keep only their low 32 bits. */
namespace MillisecondStamps
{
inline juce::uint32 makeStamp (juce::uint32 time) noexcept
{
    return time != 0 ? time : 1;
}

inline juce::uint32 now() noexcept
{
    return makeStamp (juce::Time::getMillisecondCounter());
}

/** Milliseconds from stamp to time; right for spans up to 49.7 days. */
inline juce::uint32 elapsed (juce::uint64 stamp, juce::uint32 time) noexcept
{
    return time - (juce::uint32)stamp;
}

/** True while time has not reached deadline; right for spans up to 24.8 days. */
inline bool isBefore (juce::uint32 time, juce::uint64 deadline) noexcept
{
    return (juce::int32) ((juce::uint32)deadline - time) > 0;
}
} // namespace MillisecondStamps

} // namespace YAV
