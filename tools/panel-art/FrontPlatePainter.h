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
};
