#pragma once

#include "Broadcast.h"

#include <functional>

namespace YAV
{

/** One probe of one broadcast address, run on the broadcast object's pool. */
class Broadcast::BroadcastJob : public juce::ThreadPoolJob
{
public:
    using DoneCallback = std::function<void (bool found, const juce::String& ip, const juce::String& serial)>;

    BroadcastJob (Broadcast& owner, juce::uint32 broadcastAddress, DoneCallback onDone);

    JobStatus runJob() override;

private:
    Broadcast& owner;
    const juce::uint32 broadcastAddress;
    DoneCallback onDone;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BroadcastJob)
};

} // namespace YAV
