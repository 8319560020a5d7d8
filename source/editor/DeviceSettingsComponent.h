#pragma once

#include "LabeledSlider.h"

#include <memory>

/** The unit's own settings: the brightness of its screen and LEDs. Building
    the page sets the brightness to full (10) on the next message loop turn. */
class DeviceSettingsComponent : public juce::Component
{
public:
    explicit DeviceSettingsComponent (juce::AudioProcessorValueTreeState& parameterState);
    ~DeviceSettingsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& apvts;
    std::unique_ptr<LabeledSlider> brightnessSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceSettingsComponent)
};
