/*
 * Gives the switch a screen-reader handler that reports it as a checkable toggle, checked while
 * on, with a read-only value text. The press and toggle actions both call triggerClick, which
 * flips the state because clicking toggles it.
 */
#include "PanelSwitch.h"

#include "PanelValueText.h"

namespace
{
class SwitchValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit SwitchValue (juce::Button& b)
        : button (b)
    {
    }

    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override
    {
        return PanelValueText::forSwitch (button.getToggleState());
    }
    // The value is read-only, so text written by a screen reader is ignored.
    void setValueAsString (const juce::String&) override {}

private:
    juce::Button& button;
};

class SwitchAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit SwitchAccessibilityHandler (juce::Button& b)
        : juce::AccessibilityHandler (
              b, juce::AccessibilityRole::toggleButton,
              juce::AccessibilityActions()
                  .addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); })
                  .addAction (juce::AccessibilityActionType::toggle, [&b] { b.triggerClick(); }),
              Interfaces{ std::make_unique<SwitchValue> (b) })
        , button (b)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        // The checked flag is read from the button at each query, so it follows the toggle state
        // without any notification.
        auto state = juce::AccessibilityHandler::getCurrentState().withCheckable();
        return button.getToggleState() ? state.withChecked() : state;
    }

private:
    juce::Button& button;
};
} // namespace

PanelSwitch::PanelSwitch()
{
    setClickingTogglesState (true);
}

std::unique_ptr<juce::AccessibilityHandler> PanelSwitch::createAccessibilityHandler()
{
    return std::make_unique<SwitchAccessibilityHandler> (*this);
}
