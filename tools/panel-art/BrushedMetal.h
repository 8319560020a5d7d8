#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fills an area of an image with the look of brushed metal: fine streaks
    along x around a base colour. Deterministic for a given seed, so the
    build makes the same pictures every time. */
struct BrushedMetal
{
    static void fill (juce::Image& image, juce::Rectangle<int> area, juce::Colour base, float streakStrength,
                      juce::int64 seed);
};
