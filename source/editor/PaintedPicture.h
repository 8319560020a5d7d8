#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <functional>

/** The panel's pictures drawn again, at their size on screen, by the same
    painters that drew the embedded design-size pictures. Stretched, the
    design-size pictures blur their print (at twice the size, an edge of a
    label spreads over three or four pixels); painted for the size, every
    line and letter stays as sharp as at the design size.

    An embedded picture is marked with the painter that made it; its copies
    at other sizes are then painted, not resampled, once per size and area
    (a knob's frames one by one, as they are shown). The copies hang on the
    picture's own pixel data, like every other copy of it, so every editor of
    the process draws the same ones, and they go when the picture goes. Each
    picture keeps the copies of the two sizes used last, within byteBudget:
    at twice the design size the plate takes 13.3 MB (it is opaque: three
    bytes a pixel), the meter frame 1.4 MB, a switch cap 0.1 MB and a knob
    frame 0.56 MB, so all 180 frames would not fit: past the budget, the
    frame shown longest ago goes first. One editor at 2x holds about 20 MB,
    and every other editor at that size adds nothing.

    At the design scale nothing changes: the pictures show as they always
    have. */
struct PaintedPicture
{
    enum class Kind
    {
        frontPlate,
        meterFrame,
        switchOff,
        switchOn,
        knobStrip
    };

    /** Marks a picture as the one the painter of this kind draws at the
        design size. An empty picture stays unmarked. */
    static void mark (const juce::Image& picture, Kind kind);

    static bool isMarked (const juce::Image& picture);

    /** The marked picture's area `frame` as its painter draws it for width x
        height pixels, made on first use; an invalid image for an unmarked
        picture or an empty size. */
    static juce::Image atSize (const juce::Image& picture, juce::Rectangle<int> frame, int width, int height);

    /** True when the copy of the area at width x height is made and kept. */
    static bool isPaintedAt (const juce::Image& picture, juce::Rectangle<int> frame, int width, int height);

    /** The bytes of pixels kept for a picture. */
    static size_t bytesKept (const juce::Image& picture);

    /** Draws the marked picture's area `frame` over `area` from its copy
        painted for the area's size on screen, at every scale but the design
        scale. False, having drawn nothing, at the design scale or for an
        unmarked picture: the caller draws the picture as before. */
    static bool draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> frame,
                      juce::Rectangle<int> area);

    /** As draw(), but when the copy for this size is not made yet, draws the
        picture stretched (coarsely, at little cost) and paints the copy on
        the message thread after this paint, then calls onPainted (to
        repaint); a size asked for since then (a window being resized)
        takes its place. For the plate, whose painting would lengthen a window's
        first paint by tens of milliseconds. */
    static bool drawOncePainted (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area,
                                 std::function<void()> onPainted);

    static constexpr int sizesKept = 2;
    static constexpr size_t byteBudget = 48u << 20;
};
