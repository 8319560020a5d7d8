#pragma once

#include <juce_core/juce_core.h>

namespace YAV
{

/** Marks the calling thread as the one building a plug-in instance, for as
    long as the scope lives.

    The state tree belongs to the message thread, so code elsewhere posts its
    state writes there. While an instance is being built, though, its tree is
    reachable from the building thread alone, which need not be the message
    thread: a Linux VST3 host builds the plug-in on its own thread while
    JUCE's plug-in message thread runs. A write posted from the constructor
    would then run there while the constructor goes on writing the same tree.
    Inside the scope such writes are made at once instead, as they would be
    on the message thread.
*/
class ConstructionScope
{
public:
    ConstructionScope();
    ~ConstructionScope();

    /** True on the message thread and on a thread inside a ConstructionScope:
        a state write may be made at once rather than posted. */
    static bool mayWriteStateNow();

    JUCE_DECLARE_NON_COPYABLE (ConstructionScope)
};

} // namespace YAV
