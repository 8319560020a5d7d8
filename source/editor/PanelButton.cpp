/*
 * A picture button that Tab can focus but a click cannot, and that Space or Enter presses through
 * triggerClick.
 */
#include "PanelButton.h"

PanelButton::PanelButton (const juce::String& name)
    : juce::ImageButton (name)
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

bool PanelButton::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto isPress = !key.getModifiers().isAnyModifierKeyDown() &&
                         (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey);

    // Returning false hands the key back, so the host receives it.
    if (!isPress || !isEnabled())
        return false;

    triggerClick();
    return true;
}
