#pragma once

#include <juce_graphics/juce_graphics.h>

/** The menu button: three bars on a dark key, normal or pressed. Drawn for
    the 52 x 37 units the panel squeezes the square picture into. */
struct MenuButtonPainter
{
    static juce::Image render (bool isPressed);
};
