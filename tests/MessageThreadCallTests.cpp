/*
 * Checks YAV::MessageThreadCall. isCurrentThread is true only on the message thread, and on
 * another thread it answers without allocating or taking a lock. post always queues work for the
 * message thread, even when called there, while runOrPost runs at once on the message thread and
 * queues from anywhere else. Queued work is dropped when its owner, held by a juce::WeakReference
 * or a Component::SafePointer, is deleted before the loop runs. Queued work runs only when a test
 * pumps the message loop.
 */
#include <gtest/gtest.h>

#include "MessageThreadCall.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"
#include "support/MessageLoop.h"

#include <memory>
#include <thread>

namespace
{
// Weak-referenceable, so a WeakReference to it turns null once it is deleted.
struct Owner
{
    int calls = 0;
    bool ranOnMessageThread = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Owner)
};

struct OwnerComponent : juce::Component
{
    int calls = 0;
};

// Records which thread ran the call, as well as how often it ran.
void note (Owner& owner)
{
    ++owner.calls;
    owner.ranOnMessageThread = YAV::MessageThreadCall::isCurrentThread();
}

/** Runs the body on a thread of its own and waits for it without
    dispatching: whatever the body posted is still queued afterwards. */
template<typename Body>
void runOnOtherThread (Body body)
{
    // Joined before returning, so anything the body posted is already queued by then.
    std::thread other (body);
    other.join();
}
} // namespace

// Asked from the audio thread too: there it must neither lock nor allocate.
TEST (MessageThreadCall, TellsTheMessageThreadApartWithoutLockingOrAllocatingElsewhere)
{
    EXPECT_TRUE (YAV::MessageThreadCall::isCurrentThread());

    bool elsewhere = true;
    // Both start at -1, so a body that never ran fails the zero checks.
    long allocations = -1, locks = -1;

    runOnOtherThread (
        [&]
        {
            // Made on the other thread just before the call and read just after it, so the counts
            // span only that call.
            AllocationCounter allocationCounter;
            LockCounter lockCounter;
            elsewhere = YAV::MessageThreadCall::isCurrentThread();
            allocations = allocationCounter.getCount();
            locks = lockCounter.getCount();
        });

    EXPECT_FALSE (elsewhere);
    EXPECT_EQ (allocations, 0);

    // Lock counts are checked only where LockCounter reports that it can count them.
    if (LockCounter::isAvailable())
    {
        EXPECT_EQ (locks, 0);
    }
}

TEST (MessageThreadCall, PostedWorkRunsLaterOnTheMessageThreadAndOnlyWhileItsOwnerLives)
{
    auto kept = std::make_unique<Owner>();
    auto gone = std::make_unique<Owner>();
    int goneCalls = 0;

    YAV::MessageThreadCall::post (kept.get(), note);
    YAV::MessageThreadCall::post (gone.get(), [&goneCalls] (Owner&) { ++goneCalls; });
    EXPECT_EQ (kept->calls, 0) << "posted even from the message thread";

    const juce::WeakReference<Owner> keptHandle (kept.get());
    runOnOtherThread ([&] { YAV::MessageThreadCall::post (keptHandle, note); });

    // Deleted before the loop runs, so its queued call must be dropped.
    gone.reset();
    EXPECT_TRUE (TestSupport::runMessageLoopUntil ([&] { return kept->calls == 2; }, 5000));
    EXPECT_TRUE (kept->ranOnMessageThread);
    // A further 50 ms of loop gives a wrongly kept call the chance to run and show up.
    TestSupport::runMessageLoopFor (50);
    EXPECT_EQ (goneCalls, 0);
}

TEST (MessageThreadCall, RunOrPostRunsAtOnceOnTheMessageThreadAndPostsFromElsewhere)
{
    auto owner = std::make_unique<Owner>();

    // On the message thread the call happens before runOrPost returns.
    YAV::MessageThreadCall::runOrPost (owner.get(), note);
    EXPECT_EQ (owner->calls, 1);

    const juce::WeakReference<Owner> handle (owner.get());
    runOnOtherThread ([&] { YAV::MessageThreadCall::runOrPost (handle, note); });

    EXPECT_EQ (owner->calls, 1) << "not run on the calling thread";
    EXPECT_TRUE (TestSupport::runMessageLoopUntil ([&] { return owner->calls == 2; }, 5000));
    EXPECT_TRUE (owner->ranOnMessageThread);
}

TEST (MessageThreadCall, AComponentGoneBeforeItsWorkRunsGetsNone)
{
    auto kept = std::make_unique<OwnerComponent>();
    auto gone = std::make_unique<OwnerComponent>();
    const juce::Component::SafePointer<OwnerComponent> keptHandle (kept.get());
    const juce::Component::SafePointer<OwnerComponent> goneHandle (gone.get());
    int goneCalls = 0;

    runOnOtherThread (
        [&]
        {
            YAV::MessageThreadCall::runOrPost (keptHandle, [] (OwnerComponent& c) { ++c.calls; });
            YAV::MessageThreadCall::runOrPost (goneHandle, [&goneCalls] (OwnerComponent&) { ++goneCalls; });
        });

    // gone is deleted after both calls were queued from the other thread, and before the loop
    // runs.
    gone.reset();
    TestSupport::runMessageLoopFor (50);
    EXPECT_EQ (kept->calls, 1);
    EXPECT_EQ (goneCalls, 0);
}
