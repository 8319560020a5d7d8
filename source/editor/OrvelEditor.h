#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

#include "ControlReadout.h"
#include "DeviceSettingsComponent.h"
#include "InfoWindow.h"
#include "LookAndFeelSlider.h"
#include "PanelButton.h"
#include "PanelSwitch.h"
#include "PlugInSettingsComponent.h"
#include "SettingsWindow.h"
#include "core/ButtonLayout.h"
#include "core/KnobLayout.h"
#include "gui/PresetPanel.h"
#include "gui/ReadableMenuLookAndFeel.h"
#include "yav_broadcast/DeviceListEntry.h"

class OrvelImageManager;
class VUMeterComponent;

namespace YAV
{
class BackgroundImage;
class OrvelMeterNeedle;
class PluginProcessor;
class SliderWithOverrideLED;
} // namespace YAV

/** The unit's front panel, laid out in the design space of 2465 x 450 (the
    front plate's pixels); the editor shell scales it to the window.

    The knobs and switches are built from the processor's layout tables and
    bound to the host parameters. The panel watches the state tree: it dims
    and disables the unit's controls while no unit is reachable, shows
    "Searching for device…" during a search and the unit's address otherwise,
    moves the needle with the unit's compression level, shows why the
    connection logic refused a unit, and tells the processor while the user
    drags on it, so that the unit's stream does not pull a knob away from
    under the mouse. */
class OrvelEditor : public juce::Component, public juce::ValueTree::Listener
{
public:
    OrvelEditor (YAV::PluginProcessor& processor, juce::AudioProcessorValueTreeState& parameters);
    ~OrvelEditor() override;

    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** Dims and disables the unit's controls while it cannot be reached. */
    void setDeviceAvailable (bool available);

    /** Brings the labels, the preset bar and the controls up to date with the
        connection properties, after the given one changed. */
    void refreshConnectionUi (const juce::Identifier& property);

    void updateDeviceIpLabel();

    /** Whether a click on the component lands on the panel's background (the
        panel itself, its plate, the needle) rather than on a control. */
    bool isBackground (const juce::Component* component) const;

    /** Opens the main menu under the menu button. */
    void showMainMenu();

    /** Shows a notice; while one is still open, a further one is dropped. */
    void showInfo (const juce::String& title, const juce::String& message);

    /** Binds the unit at a typed address, refuses text that is no address,
        and ignores the address already in use. */
    void applyManualIp (const juce::String& typed);

private:
    void createControls();
    void createKnob (const KnobLayout& row);
    juce::ValueTree findParameterTree (const KnobLayout& row) const;
    void createSwitch (const ButtonLayout& row);
    void createLabels();
    void createReadout();
    void setFocusOrder();
    void replacePresetPanel();
    void keepPresetPanelInFront();

    void handleMenuResult (int result);
    void openWebPage (const juce::String& address) const;
    void openAboutWindow();
    void showSetIpDialog();
    void confirmIdentify();
    void chooseDevice (int index);
    bool isDeviceAvailable() const;
    void setMouseDragging (bool dragging);
    void endGesturesCutShort();

    juce::AudioProcessorValueTreeState& apvts;
    YAV::PluginProcessor& processor;

    juce::Image* frontPlateImage = nullptr;
    juce::Image* switchOffImage = nullptr;
    juce::Image* switchOnImage = nullptr;
    juce::Image* knobStripImage = nullptr;

    juce::Image menuImage, menuDownImage;

    std::shared_ptr<OrvelImageManager> imageManager;

    juce::Value deviceIpValue;
    juce::Value mouseDragValue;

    LookAndFeelSlider panelLook; // the knobs, the switches and the menu button
    Gui::ReadableMenuLookAndFeel menuLook;

    std::unique_ptr<YAV::BackgroundImage> frontPlate;
    std::unique_ptr<Gui::PresetPanel> presetPanel;
    std::unique_ptr<PanelButton> menuButton;
    std::unique_ptr<SettingsWindow> settingsWindow;
    std::unique_ptr<DeviceSettingsComponent> deviceSettings;
    std::unique_ptr<PlugInSettingsComponent> plugInSettings;

    juce::OwnedArray<YAV::SliderWithOverrideLED> knobs;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> sliderAttachments;
    juce::Array<juce::RangedAudioParameter*> knobsInGesture; // dragged now: the host heard a begin
    juce::OwnedArray<PanelSwitch> switches;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> buttonAttachments;

    std::unique_ptr<VUMeterComponent> meter;
    std::unique_ptr<YAV::OrvelMeterNeedle> needle;
    std::unique_ptr<juce::Label> searchingLabel;
    std::unique_ptr<juce::Label> deviceIpLabel;
    std::unique_ptr<ControlReadout> readout;

    std::unique_ptr<juce::PopupMenu> mainMenu;
    std::unique_ptr<juce::PopupMenu::Options> menuOptions;
    std::vector<YAV::DeviceListEntry> deviceEntries; // the units of the menu shown last, in item order
    bool mainMenuOpen = false;
    juce::Component::SafePointer<InfoWindow> openNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelEditor)
};
