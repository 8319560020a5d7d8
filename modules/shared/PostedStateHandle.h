#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace YAV
{

/** A state tree handle for work posted to the message thread from another one.

    Moving a juce::ValueTree reads the tree's list of handles that have
    listeners, which the message thread changes whenever a listener comes or
    goes; copying one only counts a reference. Posted work is moved several
    times before it runs, so it carries the handle behind a shared pointer,
    made here by a copy, whose own moves never touch the tree. */
inline std::shared_ptr<juce::ValueTree> makePostedStateHandle (const juce::ValueTree& tree)
{
    return std::make_shared<juce::ValueTree> (tree);
}

} // namespace YAV
