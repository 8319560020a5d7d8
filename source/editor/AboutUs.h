#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The about window: logo, version, the unit's serial and the maker's web
    site. Like the editor's other windows it owns itself: create it with new,
    keep at most a weak reference; closing it deletes it. */
class AboutUs : public juce::DocumentWindow
{
public:
    AboutUs (const juce::String& title, juce::Colour backgroundColour, const juce::String& serial,
             const juce::String& version, const juce::String& serialLabel);

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutUs)
};
