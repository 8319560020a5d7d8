#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

/** Copies of areas of one picture made at other sizes, with the sizes they
    were made for. Only the sizes used last are kept (a window being resized
    passes through many), and never more than a byte budget: past that, the
    copy used longest ago goes first; the copy just made stays, whatever its
    size. Hung on the picture's own pixel data, so that every editor in the
    process shares them. */
class FrameCopies : public juce::ReferenceCountedObject
{
public:
    using Maker = std::function<juce::Image (juce::Rectangle<int> frame, int width, int height)>;

    FrameCopies (Maker makerToUse, int sizesToKeep, size_t budgetInBytes);

    /** The copy of the area `frame` at width x height, made on first use. */
    juce::Image get (juce::Rectangle<int> frame, int width, int height);

    /** The copy of the area at width x height if it was made and is still
        kept, else an invalid image; makes nothing. */
    juce::Image find (juce::Rectangle<int> frame, int width, int height) const;

    size_t getBytes() const noexcept { return bytes; }

    /** The copies kept for a picture under a key, made (empty) with the
        maker when there are none yet. */
    static FrameCopies& on (const juce::Image& picture, const juce::Identifier& key,
                            const std::function<FrameCopies*()>& make);

    /** The copies kept for a picture under a key, or nullptr. */
    static FrameCopies* find (const juce::Image& picture, const juce::Identifier& key);

    static size_t bytesOf (const juce::Image& image);

private:
    using Key = std::tuple<int, int, int, int, int, int>; // frame x, y, width, height; size width, height
    using Size = std::pair<int, int>;

    struct Entry
    {
        juce::Image image;
        juce::uint64 lastUse = 0;
    };

    static Size sizeOf (const Key& key) { return { std::get<4> (key), std::get<5> (key) }; }

    void useSize (Size size);
    void keepWithinBudget();
    void eraseSize (Size size);

    Maker maker;
    int sizesKept;
    size_t byteBudget;
    std::map<Key, Entry> entries;
    std::vector<Size> sizes;
    size_t bytes = 0;
    juce::uint64 clock = 0;
};
