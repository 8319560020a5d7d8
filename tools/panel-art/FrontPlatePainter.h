#pragma once

#include "PanelTypefaces.h"

/** The unit's front plate: dark brushed aluminium with rack ears, each knob's
    scale and name printed around its position, the switch legends and the
    unit's name. The print is drawn in design units and stretched to the
    plate's pixels the opposite way the panel squeezes the plate, so it shows
    undistorted and lines up with the controls. */
struct FrontPlatePainter
{
    static juce::Image render (const PanelTypefaces& typefaces);

    /** The plate as the design-size picture would show stretched to width x
        height pixels, but with its print drawn for that size: the metal's
        grain is the same picture's, stretched; every line and letter is
        drawn afresh, so it stays sharp at any scale. Opaque (RGB) at any
        size but the design size. */
    static juce::Image render (const PanelTypefaces& typefaces, int width, int height);
};
