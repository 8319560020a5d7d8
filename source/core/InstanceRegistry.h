#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace YAV
{

class PluginProcessor;

/** The live instances of this plug-in in the process: counts them and hands a
    parameter change that one of them sent to its unit to all the others, each
    of which decides whether it is bound to the same unit. */
class InstanceRegistry
{
public:
    using ParameterCallback = std::function<void (const juce::String& ip, int index, float value)>;

    /** Whether the instance still has a value of index on its way to the unit
        at ip. Called under the registry's lock: it must be brief and must not
        call into the registry. */
    using OnItsWayQuery = std::function<bool (const juce::String& ip, int index)>;

    struct Entry
    {
        PluginProcessor* owner = nullptr;
        ParameterCallback onParameterChange;
        OnItsWayQuery hasValueOnItsWay;
    };

    InstanceRegistry() = default;

    /** The live registry, or a new, empty one when its last user has gone. */
    static std::shared_ptr<InstanceRegistry> getInstance();

    void registerInstance (PluginProcessor* owner, ParameterCallback callback, OnItsWayQuery query = {});

    /** Removes the owner's entry. When another thread is still running one of
        the owner's callbacks, waits for it, so that the owner may be
        destroyed once this returns. */
    void unregisterInstance (PluginProcessor* owner);

    int getNumInstances() const;

    /** Calls every other instance's callback on this thread, outside the
        registry's lock, and returns when all have returned. */
    void broadcastParameterChange (PluginProcessor* sender, const juce::String& ip, int index, float value);

    /** Whether an instance other than asking still has a value of index on its
        way to the unit at ip: a change mirrored from it is not the unit's
        value yet. */
    bool isOnItsWayElsewhere (const PluginProcessor* asking, const juce::String& ip, int index) const;

private:
    struct RunningCall
    {
        PluginProcessor* owner;
        std::thread::id thread;
    };

    void beginCall (const RunningCall& call);
    void endCall (const RunningCall& call);
    void waitForCallsOnOtherThreads (PluginProcessor* owner);

    juce::CriticalSection registryLock;
    std::vector<Entry> entries;

    std::mutex runningCallsLock;
    std::condition_variable runningCallEnded;
    std::vector<RunningCall> runningCalls;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceRegistry)
};

} // namespace YAV
