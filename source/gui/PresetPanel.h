#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "PresetBarLookAndFeel.h"
#include "service/PresetManager.h"

namespace Gui
{

/** The strip along the top of the front panel: "Save", "<", the preset menu,
    ">" and "Delete". It works only through the processor's preset service and
    keeps nothing of its own but the names behind the menu's items, which it
    reads from disk again every time the menu opens. Message thread only. */
class PresetPanel : public juce::Component, private juce::Button::Listener, private juce::ComboBox::Listener
{
public:
    explicit PresetPanel (Service::PresetManager& presetManager);
    ~PresetPanel() override;

    void resized() override;

    /** The focus ring round the bar's control that has the keyboard focus,
        as the panel's controls wear it. */
    void paintOverChildren (juce::Graphics& g) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    /** A group, so that screen readers announce its buttons as one bar. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** A combo box that can run something just before its menu opens. */
    class RefreshingComboBox : public juce::ComboBox
    {
    public:
        void showPopup() override;

        std::function<void()> onBeforePopup;
    };

    /** Menu id of "Open Presets Folder..."; a preset's id is its index + 1. */
    static constexpr int openFolderItemId = 1000000;

private:
    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;

    void loadPresetList();
    void addPresetsToMenu (juce::PopupMenu& menu, const juce::String& prefix);
    void selectCurrentPreset();
    juce::String presetNameFromFile (const juce::File& file) const;
    void savePresetFromChooser (const juce::FileChooser& chooser);

    void launchSaveDialog();
    void stepPreset (int step);
    void deleteCurrentPreset();

    friend struct PresetPanelTestAccess;

    Service::PresetManager& service;
    PresetBarLookAndFeel menuLook; // outlives the controls that use it
    juce::TextButton saveButton{ "Save" };
    juce::TextButton deleteButton{ "Delete" };
    juce::TextButton previousButton{ "<" };
    juce::TextButton nextButton{ ">" };
    RefreshingComboBox presetList;
    juce::StringArray listedPresets;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetPanel)
};

} // namespace Gui
