#pragma once

#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>

namespace TestSupport
{
/** What work did on a thread of its own at realtime priority, as a host's
    audio thread runs: the allocations and the calls that lock or wait. */
struct AudioThreadCounts
{
    bool finished = false;
    long allocations = -1;
    long locks = -1;
};

/** Runs work on a "Host audio" thread (at the highest normal priority where
    realtime scheduling is refused to an unprivileged test; the counts do not
    depend on it) while the message loop runs here. Whatever work needs must
    be made before: only the call itself is counted. */
inline AudioThreadCounts countOnAudioThread (std::function<void()> work, int timeoutMs = 30000)
{
    struct AudioThread : juce::Thread
    {
        explicit AudioThread (std::function<void()> workToRun)
            : juce::Thread ("Host audio")
            , work (std::move (workToRun))
        {
        }

        void run() override
        {
            AllocationCounter allocationCounter;
            LockCounter lockCounter;
            work();
            counts.allocations = allocationCounter.getCount();
            counts.locks = lockCounter.getCount();
        }

        std::function<void()> work;
        AudioThreadCounts counts;
    } audio (std::move (work));

    if (!audio.startRealtimeThread (juce::Thread::RealtimeOptions{}))
        audio.startThread (juce::Thread::Priority::highest);

    audio.counts.finished = runMessageLoopUntil ([&] { return !audio.isThreadRunning(); }, timeoutMs);
    return audio.counts;
}

/** The work ended, and made no allocation and no call that locks or waits. */
inline void expectNeitherAllocatesNorLocks (const AudioThreadCounts& counts)
{
    ASSERT_TRUE (counts.finished) << "the audio thread's work ends";
    EXPECT_EQ (counts.allocations, 0);

    if (LockCounter::isAvailable())
    {
        EXPECT_EQ (counts.locks, 0);
    }
}
} // namespace TestSupport
