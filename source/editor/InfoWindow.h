#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A small, non-modal window with a title, a message and one or two buttons.
    It owns itself: create it with new and keep at most a weak reference
    (Component::SafePointer). The answer (true for the confirming button,
    false for the refusing button or the close button) reaches the callback
    once, on the message thread, and the window then deletes itself. */
class InfoWindow : public juce::DocumentWindow
{
public:
    InfoWindow (juce::String title, juce::String message, juce::String confirmText, juce::String refuseText,
                std::function<void (bool)> resultCallback);

    void closeButtonPressed() override;

private:
    void answer (bool result);

    std::function<void (bool)> onResult;
    bool answered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoWindow)
};
