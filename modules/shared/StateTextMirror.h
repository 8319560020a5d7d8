#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace YAV
{

/** Copies of a few root properties of the state tree, as text, that any
    thread may read.

    The state is written on the message thread while the network modules run
    on worker threads; reading the tree itself there would race with those
    writes. The copies follow every change of the watched root properties and a
    replacement of the whole state, and are taken under a lock.
*/
class StateTextMirror : private juce::ValueTree::Listener
{
public:
    StateTextMirror (juce::ValueTree& state, std::initializer_list<juce::Identifier> watched);
    ~StateTextMirror() override;

    /** The watched property's text as the state last held it. */
    juce::String get (const juce::Identifier& id) const;

    /** Lets the message thread run what was posted to it before this call, so
        that writes a worker has posted are in the state (and in every mirror)
        afterwards. Returns at once on the message thread; gives up after
        timeoutMs when the message thread is busy. */
    static void waitForPostedWrites (int timeoutMs);

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override;
    void valueTreeRedirected (juce::ValueTree&) override;
    void copyFromState (const juce::Identifier& id);

    juce::ValueTree& state;
    mutable juce::SpinLock lock;
    std::vector<std::pair<juce::Identifier, juce::String>> texts;

    JUCE_DECLARE_NON_COPYABLE (StateTextMirror)
};

} // namespace YAV
