#include "ReadableMenuLookAndFeel.h"

namespace Gui
{

namespace
{
float scaleOnScreen (const juce::Component& component)
{
    return juce::Component::getApproximateScaleFactorForComponent (&component);
}
} // namespace

bool ReadableMenuLookAndFeel::shouldPopupMenuScaleWithTargetComponent (
    const juce::PopupMenu::Options& options)
{
    // Without scaling, the menu keeps the size it has at scale 1.
    const auto* target = options.getTargetComponent();
    return target != nullptr && scaleOnScreen (*target) >= 1.0f;
}

juce::PopupMenu::Options ReadableMenuLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box,
                                                                                  juce::Label& label)
{
    auto options = juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label);

    // The framework makes the menu as wide as the box in the box's own units;
    // a menu that does not scale takes the width the box shows on screen.
    if (!shouldPopupMenuScaleWithTargetComponent (options))
        options = options.withMinimumWidth (juce::roundToInt ((float)box.getWidth() * scaleOnScreen (box)));

    return options;
}

} // namespace Gui
