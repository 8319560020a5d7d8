#pragma once

#include "PanelTypefaces.h"

/** The product's logo for the about window: the name on a dark brushed badge. */
struct LogoPainter
{
    static juce::Image render (const PanelTypefaces& typefaces);
};
