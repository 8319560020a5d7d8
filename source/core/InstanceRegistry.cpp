/*
 * Keeps the list of live instances under registryLock and hands a parameter change to every other
 * one. A broadcast copies the receivers under the lock and records each as a running call keyed by
 * owner and thread, then calls them unlocked. Unregistering removes the entry, then blocks until
 * no other thread still runs one of that owner's callbacks, so the owner may be destroyed once it
 * returns.
 */
#include "InstanceRegistry.h"

#include "ProcessWideInstance.h"

#include <algorithm>

namespace YAV
{

std::shared_ptr<InstanceRegistry> InstanceRegistry::getInstance()
{
    return ProcessWideInstance<InstanceRegistry>::get();
}

void InstanceRegistry::registerInstance (PluginProcessor* owner, ParameterCallback callback,
                                         OnItsWayQuery query)
{
    const juce::ScopedLock lock (registryLock);
    entries.push_back ({ owner, std::move (callback), std::move (query) });
}

void InstanceRegistry::unregisterInstance (PluginProcessor* owner)
{
    {
        const juce::ScopedLock lock (registryLock);
        const auto found = std::find_if (entries.begin(), entries.end(),
                                         [owner] (const Entry& entry) { return entry.owner == owner; });

        if (found != entries.end())
            entries.erase (found);
    }

    // Done after the lock is released, because a broadcast on another thread calls its receivers
    // without holding registryLock and must be able to finish them.
    waitForCallsOnOtherThreads (owner);
}

int InstanceRegistry::getNumInstances() const
{
    const juce::ScopedLock lock (registryLock);
    return (int)entries.size();
}

void InstanceRegistry::broadcastParameterChange (PluginProcessor* sender, const juce::String& ip, int index,
                                                 float value)
{
    // An empty address names no unit, so nothing is handed on.
    if (ip.isEmpty())
        return;

    std::vector<Entry> receivers;

    {
        const juce::ScopedLock lock (registryLock);

        for (const auto& entry : entries)
        {
            if (entry.owner != sender && entry.onParameterChange)
            {
                // Copied so that the callbacks can run after the lock is released.
                receivers.push_back (entry);
                // Announced while the entry is still listed, so that its owner
                // cannot unregister between the copy and the call unnoticed.
                beginCall ({ entry.owner, std::this_thread::get_id() });
            }
        }
    }

    // Every announced call is ended, also when a callback throws, or its
    // owner's destruction would wait for ever.
    struct CallsEnder
    {
        InstanceRegistry& registry;
        const std::vector<Entry>& calls;
        // Index of the first call not yet ended; the loop below advances it, so the destructor
        // ends only the calls a throw left open.
        size_t next = 0;

        ~CallsEnder()
        {
            for (; next < calls.size(); ++next)
                registry.endCall ({ calls[next].owner, std::this_thread::get_id() });
        }
    } ender{ *this, receivers };

    for (; ender.next < receivers.size(); ++ender.next)
    {
        receivers[ender.next].onParameterChange (ip, index, value);
        // Ended right away rather than after the loop, so an owner unregistering on another thread
        // waits only for its own callback.
        endCall ({ receivers[ender.next].owner, std::this_thread::get_id() });
    }
}

// Under the lock, so that no owner can unregister and go during its query.
bool InstanceRegistry::isOnItsWayElsewhere (const PluginProcessor* asking, const juce::String& ip,
                                            int index) const
{
    if (ip.isEmpty())
        return false;

    const juce::ScopedLock lock (registryLock);
    return std::any_of (entries.begin(), entries.end(),
                        [&] (const Entry& entry) {
                            return entry.owner != asking && entry.hasValueOnItsWay &&
                                   entry.hasValueOnItsWay (ip, index);
                        });
}

//==============================================================================
void InstanceRegistry::beginCall (const RunningCall& call)
{
    const std::lock_guard<std::mutex> lock (runningCallsLock);
    // Duplicates are kept: the same owner and thread can be listed twice when broadcasts nest, and
    // endCall removes one match at a time.
    runningCalls.push_back (call);
}

void InstanceRegistry::endCall (const RunningCall& call)
{
    {
        const std::lock_guard<std::mutex> lock (runningCallsLock);
        const auto found = std::find_if (runningCalls.begin(), runningCalls.end(),
                                         [&call] (const RunningCall& c)
                                         { return c.owner == call.owner && c.thread == call.thread; });

        if (found != runningCalls.end())
            runningCalls.erase (found);
    }

    // Notified outside the mutex; each waiter re-checks its own condition.
    runningCallEnded.notify_all();
}

void InstanceRegistry::waitForCallsOnOtherThreads (PluginProcessor* owner)
{
    const auto self = std::this_thread::get_id();

    // A call on this very thread is further up the stack: waiting for it
    // would never end.
    std::unique_lock<std::mutex> lock (runningCallsLock);
    // Returns at once when no other thread runs a call for owner; otherwise wakes on each endCall
    // and checks again.
    runningCallEnded.wait (lock,
                           [&]
                           {
                               return std::none_of (runningCalls.begin(), runningCalls.end(),
                                                    [&] (const RunningCall& call)
                                                    { return call.owner == owner && call.thread != self; });
                           });
}

} // namespace YAV
