#pragma once

#include <atomic>

/** Counts heap allocations made on the calling thread while armed. The
    counting operator new lives in AllocationCounter.cpp and replaces the
    global one for the whole benchmark program. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    long getCount() const;

    static void noteAllocation();

private:
    static thread_local long* armedCounter;
    long count = 0;
};
