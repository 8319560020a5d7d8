#pragma once

#include "LabeledSlider.h"

#include <memory>

/** The plug-in's own settings: knob resolution, frame-rate limit and window
    size, each mirrored to its state property, and a toggle for empty presets
    that nothing reads yet. */
class PlugInSettingsComponent : public juce::Component
{
public:
    explicit PlugInSettingsComponent (juce::AudioProcessorValueTreeState& parameterState);
    ~PlugInSettingsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::AudioProcessorValueTreeState& apvts;
    std::unique_ptr<juce::ToggleButton> ignoreEmptyPresetsToggle;
    std::unique_ptr<LabeledSlider> sizeSlider;
    std::unique_ptr<LabeledSlider> frameRateSlider;
    std::unique_ptr<LabeledSlider> resolutionSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlugInSettingsComponent)
};
