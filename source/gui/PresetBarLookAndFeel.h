#pragma once

#include "ReadableMenuLookAndFeel.h"

namespace Gui
{

/** The preset bar's look: its menus as ReadableMenuLookAndFeel draws them,
    and texts large enough in the panel's design units to stay readable in the
    smallest window (half the design size), where the framework's 16 units
    would shrink to 8 pixels. */
class PresetBarLookAndFeel : public ReadableMenuLookAndFeel
{
public:
    /** Text height in design units: 11 pixels in the smallest window. */
    static constexpr float textHeight = 22.0f;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
};

} // namespace Gui
