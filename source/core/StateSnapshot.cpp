/*
 * Holds a deep copy of the state tree that any thread can read. Tree changes only schedule a
 * renewal, and the message thread then copies the whole tree again.
 */
#include "StateSnapshot.h"

namespace YAV
{

StateSnapshot::StateSnapshot (juce::ValueTree& stateToCopy)
    : state (stateToCopy)
{
    renew();
    state.addListener (this);
}

StateSnapshot::~StateSnapshot()
{
    state.removeListener (this);
    cancelPendingUpdate();
}

juce::ValueTree StateSnapshot::copy() const
{
    juce::ValueTree shared;

    {
        const juce::ScopedLock sl (lock);
        shared = latest;
    }

    return shared.createCopy();
}

void StateSnapshot::renew()
{
    // The tree is copied outside the lock, so readers wait only for the swap and never for the
    // copy.
    auto fresh = state.createCopy();
    const juce::ScopedLock sl (lock);
    std::swap (latest, fresh);
}

void StateSnapshot::handleAsyncUpdate()
{
    renew();
}

} // namespace YAV
