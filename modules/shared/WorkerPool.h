#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace YAV
{

/** A small pool of threads for blocking work (network waits), with two
    promises that juce::ThreadPool does not make.

    No thread exists before the first job: hosts build throwaway instances
    only to scan the plug-in, and those never start one. And no thread is
    ever killed: the destructor drops the queued jobs, asks the running ones
    to stop and then waits for every thread to end, however long a loaded
    machine takes to schedule it. A forced kill would leave locks held and
    objects half-destroyed inside the host.
*/
class WorkerPool
{
public:
    /** Up to maxThreads threads, named threadName, are started as jobs need them. */
    WorkerPool (const juce::String& threadName, int maxThreads);
    ~WorkerPool();

    /** Runs job on a pool thread; jobs start in the order they were added. */
    void addJob (std::function<void()> job);

    /** The same for a framework job, which is run until it has finished and
        asked to stop through its shouldExit() flag. */
    void addJob (juce::ThreadPoolJob* job, bool deleteJobWhenFinished);

    /** Drops the jobs that have not started, asks the running ones to stop
        when interruptRunningJobs is set, and waits up to timeOutMs (-1: for
        ever) for them to end. Returns true when no job is running any more. */
    bool removeAllJobs (bool interruptRunningJobs, int timeOutMs);

    /** How many threads the pool has started so far. */
    int getNumThreads() const;

private:
    class Worker;

    struct Job
    {
        std::function<void()> function;
        juce::ThreadPoolJob* frameworkJob = nullptr;
        bool deleteWhenFinished = false;

        void run();
        void release();
    };

    void enqueue (Job job);
    void workUntilStopped();
    void interruptRunningJobs();
    static void release (std::deque<Job>& jobs);

    const juce::String threadName;
    const int maxThreads;

    mutable std::mutex lock;
    std::condition_variable jobsChanged;
    std::condition_variable jobEnded;
    std::deque<Job> queue;
    std::vector<Job*> running;
    int activeJobs = 0;
    std::vector<std::unique_ptr<Worker>> workers;
    int idleWorkers = 0;
    bool stopping = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkerPool)
};

} // namespace YAV
