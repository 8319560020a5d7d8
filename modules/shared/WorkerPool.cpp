/*
 * Each worker thread runs workUntilStopped, which takes jobs from the shared queue under one
 * mutex, runs them unlocked and releases them. enqueue starts another thread only when queued jobs
 * outnumber idle workers and the cap allows it. The running list points at the jobs in flight, so
 * interruptRunningJobs can signal the framework jobs among them. The destructor and removeAllJobs
 * swap the queue out under the lock and release the dropped jobs only after unlocking.
 */
#include "WorkerPool.h"

#include <algorithm>
#include <chrono>

namespace YAV
{

class WorkerPool::Worker : public juce::Thread
{
public:
    Worker (WorkerPool& ownerPool, const juce::String& name)
        : juce::Thread (name)
        , pool (ownerPool)
    {
    }

    void run() override { pool.workUntilStopped(); }

private:
    WorkerPool& pool;
};

//==============================================================================
void WorkerPool::Job::run()
{
    if (function)
    {
        function();
        return;
    }

    // The loop ends as soon as runJob reports anything but jobNeedsRunningAgain, or once the job
    // has been asked to exit.
    while (frameworkJob->runJob() == juce::ThreadPoolJob::jobNeedsRunningAgain && !frameworkJob->shouldExit())
    {
    }
}

void WorkerPool::Job::release()
{
    // Only framework jobs added with deleteJobWhenFinished are deleted; clearing both fields turns
    // a second release into a no-op.
    if (frameworkJob != nullptr && deleteWhenFinished)
        delete frameworkJob;

    frameworkJob = nullptr;
    function = nullptr;
}

//==============================================================================
WorkerPool::WorkerPool (const juce::String& name, int threads)
    : threadName (name)
    , maxThreads (juce::jmax (1, threads))
{
}

WorkerPool::~WorkerPool()
{
    std::deque<Job> dropped;

    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        std::swap (dropped, queue);
        interruptRunningJobs();
    }

    // Waking every idle worker lets each one see stopping and return; stopThread (-1) below then
    // waits for workers still inside a job to finish it.
    jobsChanged.notify_all();
    release (dropped);

    // A negative time-out waits for as long as the thread needs.
    for (auto& worker : workers)
        worker->stopThread (-1);
}

void WorkerPool::addJob (std::function<void()> job)
{
    enqueue ({ std::move (job), nullptr, false });
}

void WorkerPool::addJob (juce::ThreadPoolJob* job, bool deleteJobWhenFinished)
{
    jassert (job != nullptr);
    enqueue ({ nullptr, job, deleteJobWhenFinished });
}

void WorkerPool::enqueue (Job job)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (!stopping)
        {
            queue.push_back (std::move (job));

            // A worker woken for an earlier job still counts as idle until it
            // has taken that job from the queue; every queued job needs an
            // idle worker of its own.
            if ((int)queue.size() > idleWorkers && (int)workers.size() < maxThreads)
            {
                workers.push_back (std::make_unique<Worker> (*this, threadName));
                workers.back()->startThread();
            }

            // Moving a Job copies its raw frameworkJob pointer, so the local copy is reset here;
            // otherwise the release below could delete a framework job that is now queued.
            job = {};
        }
    }

    // Only a job that came after the destructor had begun is left here.
    job.release();
    // The notification is sent after the lock is dropped, so the woken worker does not block on it
    // at once.
    jobsChanged.notify_one();
}

bool WorkerPool::removeAllJobs (bool interruptRunning, int timeOutMs)
{
    std::deque<Job> dropped;
    std::unique_lock<std::mutex> guard (lock);
    std::swap (dropped, queue);

    if (interruptRunning)
        interruptRunningJobs();

    // activeJobs is lowered only after release has finished, so true means every started job is
    // gone, framework objects included.
    const auto noneRunning = [this] { return activeJobs == 0; };
    auto finished = true;

    // A negative timeOutMs waits without limit; 0 checks only once.
    if (timeOutMs < 0)
        jobEnded.wait (guard, noneRunning);
    else
        finished = jobEnded.wait_for (guard, std::chrono::milliseconds (timeOutMs), noneRunning);

    guard.unlock();
    release (dropped);
    return finished;
}

int WorkerPool::getNumThreads() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int)workers.size();
}

//==============================================================================
void WorkerPool::workUntilStopped()
{
    std::unique_lock<std::mutex> guard (lock);

    for (;;)
    {
        if (stopping)
            return;

        if (queue.empty())
        {
            // The worker counts as idle for as long as it waits; a wake-up without a job just
            // loops back to the checks.
            ++idleWorkers;
            jobsChanged.wait (guard);
            --idleWorkers;
            continue;
        }

        // The job is moved onto this thread's stack; its address in running stays valid until it
        // is erased below, and running is only touched under the lock.
        auto job = std::move (queue.front());
        queue.pop_front();
        running.push_back (&job);
        ++activeJobs;
        guard.unlock();

        job.run();

        // Out of the list that removeAllJobs interrupts before it is let go,
        // and counted as ended only once it is gone.
        guard.lock();
        running.erase (std::find (running.begin(), running.end(), &job));
        guard.unlock();
        job.release();
        guard.lock();

        --activeJobs;
        jobEnded.notify_all();
    }
}

void WorkerPool::interruptRunningJobs()
{
    // Plain functions cannot be asked to stop; only framework jobs get the exit signal.
    for (auto* job : running)
        if (job->frameworkJob != nullptr)
            job->frameworkJob->signalJobShouldExit();
}

void WorkerPool::release (std::deque<Job>& jobs)
{
    for (auto& job : jobs)
        job.release();
}

} // namespace YAV
