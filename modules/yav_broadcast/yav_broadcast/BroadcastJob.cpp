/*
 * Runs one probe of one broadcast address and passes the callback whether probeInterface returned
 * 1, with the owner's found address and last serial read under the list lock.
 */
#include "BroadcastJob.h"

namespace YAV
{

Broadcast::BroadcastJob::BroadcastJob (Broadcast& o, juce::uint32 address, DoneCallback callback)
    : juce::ThreadPoolJob ("Broadcast Task")
    , owner (o)
    , broadcastAddress (address)
    , onDone (std::move (callback))
{
}

juce::ThreadPoolJob::JobStatus Broadcast::BroadcastJob::runJob()
{
    {
        const juce::ScopedLock sl (owner.listLock);
        // Cleared first so that an earlier probe's serial is not reported for this one.
        owner.lastSerial = {};
    }

    const auto found = owner.probeInterface (broadcastAddress) == 1;
    juce::String ip, serial;

    if (found)
    {
        const juce::ScopedLock sl (owner.listLock);
        ip = owner.foundIp;
        serial = owner.lastSerial;
    }

    onDone (found, ip, serial);
    return jobHasFinished;
}

} // namespace YAV
