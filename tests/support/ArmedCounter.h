#pragma once

/** Counts events on the calling thread while an instance is armed there (from
    its construction to its destruction); events on other threads, or while
    none is armed, are not counted. Tag keeps the kinds of event apart. */
template<typename Tag>
class ArmedCounter
{
public:
    ArmedCounter() { armedCount = &count; }
    ~ArmedCounter() { armedCount = nullptr; }

    long getCount() const { return count; }

    /** Safe from any code, including an allocator: it neither locks nor allocates. */
    static void noteEvent()
    {
        if (armedCount != nullptr)
            ++*armedCount;
    }

private:
    static inline thread_local long* armedCount = nullptr;
    long count = 0;
};
