#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Gui
{

/** The framework's look, except that a popup menu is never drawn smaller than
    at the editor's design size. The framework scales a menu with the
    transform of the component it opens from; the editor shrinks the whole
    panel with its window, which would leave the menus' text unreadable. A
    panel drawn larger than its design size keeps menus to match. */
class ReadableMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    bool shouldPopupMenuScaleWithTargetComponent (const juce::PopupMenu::Options& options) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox& box,
                                                             juce::Label& label) override;
};

} // namespace Gui
