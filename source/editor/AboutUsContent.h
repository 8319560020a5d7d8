#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** What the about window shows: the logo, the version line, the unit's
    serial, a link to the maker's web site and a Close button. */
class AboutUsContent : public juce::Component, private juce::Button::Listener
{
public:
    AboutUsContent (const juce::String& serial, const juce::String& version, const juce::String& serialLabel);
    ~AboutUsContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    std::unique_ptr<juce::TextButton> closeButton;
    std::unique_ptr<juce::HyperlinkButton> webLink;
    juce::String versionLine;
    juce::String serialLine;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutUsContent)
};
