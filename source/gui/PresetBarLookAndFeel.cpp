#include "PresetBarLookAndFeel.h"

namespace Gui
{

namespace
{
// Room above and below the text inside a control of the given height.
juce::Font fontFitting (int controlHeight)
{
    return juce::Font (juce::jmin (PresetBarLookAndFeel::textHeight, (float)controlHeight * 0.7f));
}
} // namespace

juce::Font PresetBarLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    return fontFitting (buttonHeight);
}

juce::Font PresetBarLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return fontFitting (box.getHeight());
}

} // namespace Gui
