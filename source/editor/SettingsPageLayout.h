#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** What the two settings pages share: their fill and their column of
    equally sized items. */
namespace SettingsPageLayout
{
const juce::Colour pageColour (0xff2f4f4f);

/** Stacks the items in a column, centred across, each 220 by 80 with a
    margin of 10 on its left and top, inside the page's own bounds. */
void layOutColumn (juce::Component& page, const std::vector<juce::Component*>& items);
} // namespace SettingsPageLayout
