#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws a picture stretched over an area from a copy resampled once for the
    area's size on screen, in physical pixels. The copy hangs on the picture's
    own pixel data, so every component in the process that shows the same
    picture at the same size (each open editor's front plate, say) draws the
    one copy, and it goes when the picture goes. A few sizes are kept, for
    editors open at different scales; a new size pushes out the oldest.

    Resampling a large picture is what first paints and repaints cost most;
    the copy is then drawn pixel for pixel. */
struct StretchedPicture
{
    /** A panel picture that its painter can draw (see PaintedPicture) is
        drawn from its painted copy instead, at any scale but 1. */
    static void draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area);

    /** The resampled copy for a size in physical pixels, made on first use. */
    static juce::Image copyAtSize (const juce::Image& picture, int width, int height);

    static constexpr int sizesKept = 4;
};
