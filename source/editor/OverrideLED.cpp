/*
 * Paints the override lamp as a small red rounded rectangle with a faint dark outline.
 */
#include "OverrideLED.h"

namespace YAV
{
OverrideLED::OverrideLED()
{
    setSize (10, 10);
    setColour (ledColourId, juce::Colour (0xffff0000));
    setVisible (false);
}

void OverrideLED::paint (juce::Graphics& g)
{
    if (!isVisible())
        return;

    constexpr float cornerSize = 2.0f;
    // Inset by half a pixel so that the thin outline stays inside the component's bounds.
    const auto lamp = getLocalBounds().toFloat().reduced (0.5f);

    g.setColour (findColour (ledColourId));
    g.fillRoundedRectangle (lamp, cornerSize);

    g.setColour (juce::Colour (0x4c000000));
    g.drawRoundedRectangle (lamp, cornerSize, 0.5f);
}
} // namespace YAV
