#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

/** Frames of a film strip, or whole pictures, resampled to their size on
    screen, in physical pixels. Each frame is resampled the first time it is
    drawn at a size and then drawn pixel for pixel; the copies hang on the
    strip's own pixel data, so every knob of every editor in the process that
    shows the strip at that size draws the same copies, and they go when the
    strip goes.

    Resampling a frame is what a knob's repaint costs most, and a knob that the
    unit turns repaints many times a second, mostly with frames shown before.
    Only frames that were drawn are kept, for the two sizes used last (a
    window being resized passes through many), and never more than
    byteBudget: past that, the frame drawn longest ago goes first. */
struct ScaledFrames
{
    /** Draws the picture's area `frame` stretched over `area`: a panel
        picture that its painter can draw (see PaintedPicture) from its copy
        painted for the size on screen at any scale but 1; any other from the
        copy at the area's size on screen at a whole scale (1, 2...), else
        straight from the picture. */
    static void draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> frame,
                      juce::Rectangle<int> area);

    /** The strip's area `frame` resampled to width x height, made on first
        use; an invalid image for an empty size or strip. */
    static juce::Image frameAtSize (const juce::Image& strip, juce::Rectangle<int> frame, int width,
                                    int height);

    /** The bytes of pixels kept for a strip. */
    static size_t bytesKept (const juce::Image& strip);

    static constexpr int sizesKept = 2;

    /** All 180 frames of the panel's strip at the design size take 25 MB;
        at twice that size, about two thirds of them fit. */
    static constexpr size_t byteBudget = 64u << 20;
};
