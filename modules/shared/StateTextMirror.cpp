/*
 * Each mirror takes a first copy of every watched root property when it is built and then listens
 * to the tree, so property changes and a redirect refresh the copies on the message thread while
 * get reads them under the spin lock from any thread. waitForPostedWrites needs no mirror: it
 * posts an empty call and blocks until the message thread has reached it.
 */
#include "StateTextMirror.h"

#include "MessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <memory>

namespace YAV
{

StateTextMirror::StateTextMirror (juce::ValueTree& stateToWatch,
                                  std::initializer_list<juce::Identifier> watched)
    : state (stateToWatch)
{
    // A name listed twice gets two entries; get returns the first, and copyFromState refreshes
    // both.
    for (const auto& id : watched)
        texts.emplace_back (id, state[id].toString());

    state.addListener (this);
}

StateTextMirror::~StateTextMirror()
{
    state.removeListener (this);
}

juce::String StateTextMirror::get (const juce::Identifier& id) const
{
    const juce::SpinLock::ScopedLockType sl (lock);

    for (const auto& entry : texts)
        if (entry.first == id)
            return entry.second;

    jassertfalse; // not a watched property
    return {};
}

void StateTextMirror::waitForPostedWrites (int timeoutMs)
{
    if (MessageThreadCall::isCurrentThread())
        return;

    // The event is shared with the posted call, so it stays alive when the wait times out and this
    // function returns before the message thread runs the call.
    auto done = std::make_shared<juce::WaitableEvent>();

    // callAsync returns false when the call cannot be posted, and then nothing is waited for.
    if (juce::MessageManager::callAsync ([done] { done->signal(); }))
        done->wait (timeoutMs);
}

void StateTextMirror::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // Entries of child trees carry some of the same names (DEVICE_IP, SERIAL).
    if (tree == state)
        copyFromState (id);
}

void StateTextMirror::valueTreeRedirected (juce::ValueTree&)
{
    for (auto& entry : texts)
        copyFromState (entry.first);
}

void StateTextMirror::copyFromState (const juce::Identifier& id)
{
    for (auto& entry : texts)
        if (entry.first == id)
        {
            // The state is read before the lock is taken, so readers spin only for the move of the
            // finished text.
            auto text = state[id].toString();
            const juce::SpinLock::ScopedLockType sl (lock);
            entry.second = std::move (text);
        }
}

} // namespace YAV
