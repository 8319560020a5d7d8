/*
 * Builds the unit's settings page: one labelled brightness slider bound to the parameter state, on
 * the settings page colour, stacked by the shared column layout.
 */
#include "DeviceSettingsComponent.h"

#include "SettingsPageLayout.h"
#include "StateIdentifiers.h"

namespace
{
constexpr double fullBrightness = 10.0;
}

DeviceSettingsComponent::DeviceSettingsComponent (juce::AudioProcessorValueTreeState& parameterState)
    : apvts (parameterState)
{
    brightnessSlider = std::make_unique<LabeledSlider> (StateIdentifiers::BRIGHTNESS_SCREEN_LED, apvts);
    // Listeners hear of this value on a later message loop turn.
    brightnessSlider->getSlider().setValue (fullBrightness, juce::sendNotificationAsync);
    brightnessSlider->setText ("Brightness Screen & LED");
    addAndMakeVisible (*brightnessSlider);
}

DeviceSettingsComponent::~DeviceSettingsComponent() = default;

void DeviceSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (SettingsPageLayout::pageColour);
}

void DeviceSettingsComponent::resized()
{
    std::vector<juce::Component*> items;

    // Children in the order they were added, so a control added later joins the end of the column.
    for (auto* child : getChildren())
        items.push_back (child);

    SettingsPageLayout::layOutColumn (*this, items);
}
