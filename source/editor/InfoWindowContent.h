/*
 * Declares the component inside an answer window: it owns the answer buttons and listens to them
 * privately, so only it can turn their clicks into the answer.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The inside of an InfoWindow: the message and one or two answer buttons. */
class InfoWindowContent : public juce::Component, private juce::Button::Listener
{
public:
    InfoWindowContent (const juce::String& message, const juce::String& confirmText,
                       const juce::String& refuseText, std::function<void (bool)> answerCallback);
    ~InfoWindowContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void buttonClicked (juce::Button*) override;

    std::unique_ptr<juce::TextButton> makeButton (const juce::String& buttonName, const juce::String& text);

    std::unique_ptr<juce::TextButton> confirmButton;
    /* Null when the refusing text was empty. */
    std::unique_ptr<juce::TextButton> refuseButton;
    juce::String message;
    /* Called with true or false by a button click; closing the window does not reach it. */
    std::function<void (bool)> answer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoWindowContent)
};
