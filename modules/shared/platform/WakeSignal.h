#pragma once

#include <atomic>
#include <memory>

namespace YAV
{

/** Wakes one sleeping thread from any thread, a realtime one included:
    signal() neither locks nor allocates nor waits (a semaphore post, and only
    when the sleeper has not been signalled already). The sleeper checks for
    its work after every wait; a signal given while it works is kept for its
    next wait. */
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();

    void signal() noexcept;

    /** Sleeps until signalled or, when timeoutMs is not negative, until
        timeoutMs have passed. @returns true when signalled */
    bool wait (int timeoutMs);

private:
    struct Semaphore;

    std::unique_ptr<Semaphore> semaphore;
    std::atomic<bool> signalled{ false };

    WakeSignal (const WakeSignal&) = delete;
    WakeSignal& operator= (const WakeSignal&) = delete;
};

} // namespace YAV
