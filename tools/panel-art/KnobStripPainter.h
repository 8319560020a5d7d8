#pragma once

#include <juce_graphics/juce_graphics.h>

/** The knob film strip: one frame per knob position, from the minimum at the
    top to the maximum at the bottom, on a transparent background. Each frame
    is drawn for the knob's on-screen rectangle (194 x 179), so the round knob
    stays round when the panel squeezes the square frame into it. */
struct KnobStripPainter
{
    static juce::Image render();

    /** Draws the knob at a pointer angle (radians, 0 = up, clockwise) into a
        knob rectangle of the given size. */
    static void paintKnob (juce::Graphics& g, float width, float height, float pointerAngle);
};
