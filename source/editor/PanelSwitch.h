#pragma once

#include "PanelButton.h"

/** A switch of the front panel: a picture button that toggles when pressed,
    known to screen readers as a toggle button whose value reads "On" or
    "Off", as its read-out does. */
class PanelSwitch : public PanelButton
{
public:
    PanelSwitch();

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelSwitch)
};
