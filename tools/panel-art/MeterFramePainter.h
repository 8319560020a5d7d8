#pragma once

#include "PanelTypefaces.h"

/** The compression meter: a black bezel with a backlit window, the printed
    scale and the cover over the needle's pivot. Drawn in the panel's design
    units over the meter frame's rectangle, with the scale's marks exactly
    where the needle component points for each level. */
struct MeterFramePainter
{
    static juce::Image render (const PanelTypefaces& typefaces);

    /** The frame drawn for width x height pixels instead of the square
        picture's size. */
    static juce::Image render (const PanelTypefaces& typefaces, int width, int height);
};
