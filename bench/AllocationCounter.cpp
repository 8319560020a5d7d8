/*
 * Counts heap allocations on whichever thread holds a live AllocationCounter: its constructor
 * points a thread-local pointer at its count, the replaced global operator new bumps that count,
 * and its destructor clears the pointer. Every delete form releases memory with std::free, to
 * match the std::malloc in new.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

thread_local long* AllocationCounter::armedCounter = nullptr;

AllocationCounter::AllocationCounter()
{
    armedCounter = &count;
}
AllocationCounter::~AllocationCounter()
{
    armedCounter = nullptr;
}

long AllocationCounter::getCount() const
{
    return count;
}

void AllocationCounter::noteAllocation()
{
    if (armedCounter != nullptr)
        ++*armedCounter;
}

void* operator new (std::size_t size)
{
    AllocationCounter::noteAllocation();

    // A zero-byte request still asks malloc for one byte, so new returns a usable non-null pointer
    // rather than throwing.
    if (auto* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void* operator new[] (std::size_t size)
{
    return operator new (size);
}
void operator delete (void* memory) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory) noexcept
{
    std::free (memory);
}
void operator delete (void* memory, std::size_t) noexcept
{
    std::free (memory);
}
void operator delete[] (void* memory, std::size_t) noexcept
{
    std::free (memory);
}
