#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

void* operator new (std::size_t size)
{
    AllocationCounter::noteEvent();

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

// The non-throwing forms too: they are freed by the deletes above, so they
// must come from the same allocator (a sanitizer's own would not match).
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    AllocationCounter::noteEvent();
    return std::malloc (size == 0 ? 1 : size);
}

void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}

void operator delete (void* memory, const std::nothrow_t&) noexcept
{
    std::free (memory);
}

void operator delete[] (void* memory, const std::nothrow_t&) noexcept
{
    std::free (memory);
}
