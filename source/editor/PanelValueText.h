#pragma once

#include <juce_core/juce_core.h>

/** How the panel speaks of its controls' values, on screen and to screen
    readers alike. A knob's position runs from 0 to 255 (the unit's own
    steps); the plate prints a scale from 0 to 10 around it, ticked at every
    whole number and every half. */
namespace PanelValueText
{
constexpr double positionMaximum = 255.0;
constexpr double printedMaximum = 10.0;

/** One tenth of the printed scale, in knob positions. */
constexpr double printedStep = positionMaximum / printedMaximum / 10.0;

/** One whole number of the printed scale: the scale's long ticks. */
constexpr double majorMark = positionMaximum / printedMaximum;

/** The knob's position on the printed scale, to one decimal, and the
    unit's own position: "6.3 (161)". */
juce::String forKnob (double position);

juce::String forSwitch (bool on);

/** Shown instead of the value while the unit's own panel holds the knob. */
juce::String heldOnUnit();
} // namespace PanelValueText
