#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstring>
#include <optional>

namespace YAV
{

/** Parameter changes handed from a thread that must not lock, allocate or
    wait (the host's audio thread) to one that may: one preallocated slot per
    device index holding the newest value, a tag and a dirty flag in a single
    atomic word. Posting from several threads and taking on one are safe; a
    newer value of an index replaces one not yet taken. */
template<int numSlots>
class ParameterHandOver
{
public:
    /** Lock-free, allocation-free, wait-free. Out-of-range indices are ignored. */
    void post (int index, float value, juce::uint32 tag) noexcept
    {
        if ((unsigned)index < (unsigned)numSlots)
            slots[(size_t)index].store (pack (value, tag));
    }

    /** Calls take (index, value, tag) for every slot posted since the last
        call, in index order, and empties it. */
    template<typename Take>
    void takeAll (Take&& take)
    {
        for (size_t index = 0; index < slots.size(); ++index)
        {
            const auto word = slots[index].exchange (0);

            if ((word & dirtyBit) != 0)
                take ((int)index, valueOf (word), tagOf (word));
        }
    }

    /** Any thread: the value of index that waits to be taken, if one does. */
    std::optional<float> postedValue (int index) const noexcept
    {
        if ((unsigned)index >= (unsigned)numSlots)
            return {};

        const auto word = slots[(size_t)index].load();
        return (word & dirtyBit) != 0 ? std::optional<float> (valueOf (word)) : std::nullopt;
    }

    /** Any thread: empties the slot of index, unless a newer value replaces
        the one found there meanwhile. */
    void withdraw (int index) noexcept
    {
        if ((unsigned)index >= (unsigned)numSlots)
            return;

        auto word = slots[(size_t)index].load();

        if ((word & dirtyBit) != 0)
            slots[(size_t)index].compare_exchange_strong (word, 0);
    }

    /** The tag keeps 31 bits; compare tags after passing them through this. */
    static juce::uint32 tagBits (juce::uint32 tag) noexcept { return tag & 0x7fffffffu; }

private:
    static constexpr juce::uint64 dirtyBit = juce::uint64 (1) << 63;

    static juce::uint64 pack (float value, juce::uint32 tag) noexcept
    {
        juce::uint32 bits;
        std::memcpy (&bits, &value, sizeof (bits));
        return dirtyBit | ((juce::uint64)tagBits (tag) << 32) | bits;
    }

    static float valueOf (juce::uint64 word) noexcept
    {
        const auto bits = (juce::uint32) (word & 0xffffffffu);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    static juce::uint32 tagOf (juce::uint64 word) noexcept
    {
        return (juce::uint32) (word >> 32) & 0x7fffffffu;
    }

    std::array<std::atomic<juce::uint64>, (size_t)numSlots> slots{};

    static_assert (std::atomic<juce::uint64>::is_always_lock_free, "the hand-over must not lock");
};

} // namespace YAV
