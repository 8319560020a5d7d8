#include "PanelValueText.h"

#include <cmath>

namespace PanelValueText
{
juce::String forKnob (double position)
{
    const auto clamped = juce::jlimit (0.0, positionMaximum, position);
    const auto printed = clamped / majorMark;

    // Rounded once, to the tenth shown: 6.25 reads "6.3" on every platform.
    const auto tenths = (int)std::lround (printed * 10.0);
    return juce::String (tenths / 10) + "." + juce::String (tenths % 10) + " (" +
           juce::String ((int)std::lround (clamped)) + ")";
}

juce::String forSwitch (bool on)
{
    return on ? "On" : "Off";
}

juce::String heldOnUnit()
{
    return "Held on the unit";
}
} // namespace PanelValueText
