#include "ReadableMenuLookAndFeel.h"

namespace Gui
{

bool ReadableMenuLookAndFeel::shouldPopupMenuScaleWithTargetComponent (
    const juce::PopupMenu::Options& options)
{
    // Without scaling, the menu keeps the size it has at scale 1.
    const auto* target = options.getTargetComponent();
    return target != nullptr && juce::Component::getApproximateScaleFactorForComponent (target) >= 1.0f;
}

} // namespace Gui
