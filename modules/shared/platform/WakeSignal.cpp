/*
 * Lets one thread sleep until another wakes it, over a platform semaphore: a Windows semaphore
 * capped at one, or a POSIX semaphore timed on the monotonic clock. signal() posts only when the
 * signalled flag goes from false to true, so posts never pile up. wait() sleeps on the semaphore
 * and then clears the flag.
 */
#include "WakeSignal.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <ctime>
#include <semaphore.h>
#endif

namespace YAV
{

#if defined(_WIN32)
// Starts at zero with a maximum count of one, so a waiter only returns once something has been
// posted.
struct WakeSignal::Semaphore
{
    Semaphore()
        : handle (CreateSemaphoreW (nullptr, 0, 1, nullptr))
    {
    }

    ~Semaphore() { CloseHandle (handle); }

    void post() noexcept { ReleaseSemaphore (handle, 1, nullptr); }

    bool wait (int timeoutMs)
    {
        // A negative timeout becomes INFINITE; a timeout or a failed wait returns false, since
        // only WAIT_OBJECT_0 counts as woken.
        return WaitForSingleObject (handle, timeoutMs < 0 ? INFINITE : (DWORD)timeoutMs) == WAIT_OBJECT_0;
    }

    HANDLE handle;
};
#else
struct WakeSignal::Semaphore
{
    Semaphore() { sem_init (&semaphore, 0, 0); }
    ~Semaphore() { sem_destroy (&semaphore); }

    void post() noexcept { sem_post (&semaphore); }

    bool wait (int timeoutMs)
    {
        for (;;)
        {
            const auto result = timeoutMs < 0 ? sem_wait (&semaphore) : waitUntil (deadlineAfter (timeoutMs));

            if (result == 0)
                return true;

            // Only an interrupted wait (EINTR) tries again; a passed deadline or any other error
            // returns false.
            if (errno != EINTR)
                return false;
        }
    }

    // A monotonic deadline, so that a change of the wall clock neither
    // shortens nor stretches the wait.
    static timespec deadlineAfter (int timeoutMs)
    {
        timespec deadline{};
        clock_gettime (CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += (long)(timeoutMs % 1000) * 1000000L;

        // Carries whole seconds: for tv_nsec 900000000 and a 250 ms timeout, 1150000000 becomes
        // one more second and 150000000.
        if (deadline.tv_nsec >= 1000000000L)
        {
            ++deadline.tv_sec;
            deadline.tv_nsec -= 1000000000L;
        }

        return deadline;
    }

    int waitUntil (const timespec& deadline)
    {
        return sem_clockwait (&semaphore, CLOCK_MONOTONIC, &deadline);
    }

    sem_t semaphore;
};
#endif

WakeSignal::WakeSignal()
    : semaphore (std::make_unique<Semaphore>())
{
}

WakeSignal::~WakeSignal() = default;

void WakeSignal::signal() noexcept
{
    // exchange returns the previous value, so only the first signal since the last wait posts.
    if (!signalled.exchange (true))
        semaphore->post();
}

bool WakeSignal::wait (int timeoutMs)
{
    const auto woken = semaphore->wait (timeoutMs);

    // Cleared after the wait, before the caller looks for its work: a signal
    // given from here on posts again.
    signalled = false;
    return woken;
}

} // namespace YAV
