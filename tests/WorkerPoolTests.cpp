/*
 * Tests for the worker pool: threads start only as jobs need them, up to the pool's limit, and a
 * one-thread pool runs jobs in the order they were added. Two jobs added together to an idle
 * thread must get a second thread. Removing jobs drops queued ones and stops framework jobs, and
 * destruction waits for a running job. StoppableJob and waitUntil are shared helpers; waitUntil
 * polls a condition every millisecond until it holds or the timeout passes.
 */
#include <gtest/gtest.h>

#include "WorkerPool.h"
#include "support/ForcedKillWatch.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace
{
/** A framework job that runs until it is asked to stop. */
struct StoppableJob : juce::ThreadPoolJob
{
    // Holds a reference to the caller's flag, so that flag must outlive the job.
    explicit StoppableJob (std::atomic<bool>& startedFlag)
        : juce::ThreadPoolJob ("stoppable")
        , started (startedFlag)
    {
    }

    JobStatus runJob() override
    {
        started = true;

        // Only the pool's request to exit ends this loop; removeAllJobs (true, ...) relies on it.
        while (!shouldExit())
            juce::Thread::sleep (1);

        return jobHasFinished;
    }

    std::atomic<bool>& started;
};

bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 5000)
{
    // For example, a counter of 1000 and the default 5000 ms give a deadline of 6000; false is
    // returned only once the counter passes it.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}
} // namespace

TEST (WorkerPool, StartsThreadsOnlyAsJobsNeedThemAndRunsThemInOrder)
{
    YAV::WorkerPool pool ("test pool", 2);
    EXPECT_EQ (pool.getNumThreads(), 0) << "a pool nobody used has no thread";

    // A manual-reset event: one signal releases every job already waiting.
    juce::WaitableEvent release (true);
    std::atomic<int> blocked{ 0 };

    for (int i = 0; i < 4; ++i)
        pool.addJob (
            [&]
            {
                ++blocked;
                release.wait (10000);
            });

    // Four jobs each block, so with a limit of 2 exactly two run and the other two stay queued.
    ASSERT_TRUE (waitUntil ([&] { return blocked == 2; }));
    EXPECT_EQ (pool.getNumThreads(), 2) << "never more than its limit";
    release.signal();
    ASSERT_TRUE (pool.removeAllJobs (false, 10000));

    YAV::WorkerPool single ("single", 1);
    std::mutex orderLock;
    std::vector<int> order;

    for (int i = 0; i < 20; ++i)
        single.addJob (
            [&, i]
            {
                const std::lock_guard<std::mutex> guard (orderLock);
                order.push_back (i);
            });

    ASSERT_TRUE (waitUntil (
        [&]
        {
            const std::lock_guard<std::mutex> guard (orderLock);
            return order.size() == 20;
        }));

    // With one thread, each job must run in the order it was added.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (order[(size_t)i], i);
}

// Two jobs given at once to a pool whose one thread sleeps: the first wakes
// that thread, and the second must not wait behind the first for it.
TEST (WorkerPool, JobsGivenTogetherToAnIdleThreadStartAnotherThread)
{
    YAV::WorkerPool pool ("test pool", 3);
    std::atomic<bool> warmedUp{ false };
    pool.addJob ([&] { warmedUp = true; });
    ASSERT_TRUE (waitUntil ([&] { return warmedUp.load(); }));
    // Lets the single thread go idle before the next two jobs arrive.
    juce::Thread::sleep (100);

    juce::WaitableEvent secondStarted (true);
    std::atomic<bool> firstSawSecond{ false }, firstEnded{ false };

    pool.addJob (
        [&]
        {
            // If the second job queued behind this one, this wait would last the full 20 s and
            // return false.
            firstSawSecond = secondStarted.wait (20000);
            firstEnded = true;
        });
    pool.addJob ([&] { secondStarted.signal(); });

    ASSERT_TRUE (waitUntil ([&] { return firstEnded.load(); }, 30000));
    EXPECT_TRUE (firstSawSecond) << "the second job waited for the first";
    EXPECT_EQ (pool.getNumThreads(), 2);
}

TEST (WorkerPool, RemovingJobsDropsTheQueuedOnesAndStopsFrameworkJobs)
{
    YAV::WorkerPool pool ("test pool", 1);
    std::atomic<bool> started{ false };
    std::atomic<bool> queuedRan{ false };

    pool.addJob (new StoppableJob (started), true);
    pool.addJob ([&] { queuedRan = true; });
    ASSERT_TRUE (waitUntil ([&] { return started.load(); }));

    // The running StoppableJob sees shouldExit, and the queued lambda never runs.
    EXPECT_TRUE (pool.removeAllJobs (true, 10000));
    EXPECT_FALSE (queuedRan);

    juce::WaitableEvent release (true);
    std::atomic<bool> waiting{ false };
    pool.addJob (
        [&]
        {
            waiting = true;
            release.wait (10000);
        });
    ASSERT_TRUE (waitUntil ([&] { return waiting.load(); }));
    // The lambda cannot be interrupted, so the 50 ms wait runs out while it blocks.
    EXPECT_FALSE (pool.removeAllJobs (false, 50)) << "a plain job cannot be interrupted; the wait times out";
    release.signal();
    EXPECT_TRUE (pool.removeAllJobs (false, 10000));
}

// juce::ThreadPool would give the thread 500 ms and then kill it.
TEST (WorkerPool, DestructionWaitsForARunningJobHoweverLongItTakes)
{
    // The job below sleeps 1200 ms, past the 500 ms the file comment gives juce::ThreadPool before
    // it kills the thread.
    const TestSupport::ForcedKillWatch logger;
    std::atomic<bool> started{ false }, finished{ false };

    {
        YAV::WorkerPool pool ("slow", 1);
        pool.addJob (
            [&]
            {
                started = true;
                juce::Thread::sleep (1200);
                finished = true;
            });

        ASSERT_TRUE (waitUntil ([&] { return started.load(); }));
    }

    // The pool's destructor at the end of the block above must have let the job finish.
    EXPECT_TRUE (finished);
    EXPECT_FALSE (logger.sawForcedKill());
}
