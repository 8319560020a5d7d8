#pragma once

#include <juce_graphics/juce_graphics.h>

/** The knob film strip: one frame per knob position, from the minimum at the
    top to the maximum at the bottom, on a transparent background. Each frame
    is drawn for the knob's on-screen rectangle (194 x 179), so the round knob
    stays round when the panel squeezes the square frame into it. */
struct KnobStripPainter
{
    static juce::Image render();

    /** The face of the cap for frames of width x height pixels: the same in
        every frame of that size, so made once for all of them. */
    static juce::Image renderCapFace (int width, int height);

    /** One frame of the strip as it would show stretched to width x height
        pixels, drawn for that size (the cap's face from renderCapFace at
        the same size). */
    static juce::Image renderFrame (int frame, const juce::Image& capFace, int width, int height);

    /** Draws the knob at a pointer angle (radians, 0 = up, clockwise) into a
        knob rectangle of the given size, with the cap's face made once for
        all frames. */
    static void paintKnob (juce::Graphics& g, const juce::Image& capFace, float width, float height,
                           float pointerAngle);
};
