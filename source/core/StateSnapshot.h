#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace YAV
{

/** A copy of a state tree that any thread may take.

    The state tree has no lock: it is written on the message thread, many
    times a second while a unit streams its data. A host that saves its
    project from another thread must not read the live tree then. This keeps
    a deep copy that the message thread renews after every turn of its loop in
    which the tree changed, and hands out copies of it under a lock.
*/
class StateSnapshot : private juce::ValueTree::Listener, private juce::AsyncUpdater
{
public:
    /** Takes the first copy at once: call it where nothing else writes the
        tree, on the message thread or at the end of the owner's constructor. */
    explicit StateSnapshot (juce::ValueTree& state);
    ~StateSnapshot() override;

    /** Any thread: a deep copy of the tree as the message thread last left it. */
    juce::ValueTree copy() const;

private:
    void renew();
    void handleAsyncUpdate() override;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override
    {
        triggerAsyncUpdate();
    }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { triggerAsyncUpdate(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { triggerAsyncUpdate(); }
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override { triggerAsyncUpdate(); }
    void valueTreeRedirected (juce::ValueTree&) override { triggerAsyncUpdate(); }

    juce::ValueTree& state;
    mutable juce::CriticalSection lock;

    // Never written once made: readers copy it under the lock.
    juce::ValueTree latest;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StateSnapshot)
};

} // namespace YAV
