#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A picture button of the front panel (the menu button, the switches) as
    the keyboard meets it: reached by Tab, never focused by a click (a host
    keeps its keys after the mouse touched the panel), pressed by Space or
    Enter. Other keys are left to the host. */
class PanelButton : public juce::ImageButton
{
public:
    explicit PanelButton (const juce::String& name = {});

    bool keyPressed (const juce::KeyPress& key) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelButton)
};
