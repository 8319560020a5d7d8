#pragma once

#include <juce_graphics/juce_graphics.h>

/** A round, backlit switch cap in a metal bezel on a transparent square: the
    off cap in pale, unlit orange, the on cap glowing in deep orange. */
struct SwitchCapPainter
{
    static juce::Image render (bool isOn);

    /** The cap drawn for width x height pixels instead of the square
        picture's size. */
    static juce::Image render (bool isOn, int width, int height);
};
