/*
 * Builds a settings page of three labelled sliders, each bound to a state property through the
 * value-tree state, plus a toggle. All four are laid out top to bottom in the shared column.
 */
#include "PlugInSettingsComponent.h"

#include "SettingsPageLayout.h"
#include "StateIdentifiers.h"

namespace
{
const juce::Identifier knobResolution ("KnobResolution");
}

PlugInSettingsComponent::PlugInSettingsComponent (juce::AudioProcessorValueTreeState& parameterState)
    : apvts (parameterState)
{
    resolutionSlider = std::make_unique<LabeledSlider> (knobResolution, apvts);
    frameRateSlider = std::make_unique<LabeledSlider> (StateIdentifiers::LIMIT_FPS, apvts);
    sizeSlider = std::make_unique<LabeledSlider> (StateIdentifiers::PLUGIN_SIZE, apvts);

    ignoreEmptyPresetsToggle = std::make_unique<juce::ToggleButton> ("Ignore Empty Presets (ProTools Only)");
    ignoreEmptyPresetsToggle->setClickingTogglesState (true);

    // A property the state does not hold yet stays unwritten: the slider
    // only writes when it moves.
    for (auto* slider : { resolutionSlider.get(), frameRateSlider.get(), sizeSlider.get() })
    {
        if (apvts.state.hasProperty (slider->getPropertyId()))
            slider->refreshFromState();

        // Every slider is shown whether or not its property exists yet.
        addAndMakeVisible (*slider);
    }

    addAndMakeVisible (*ignoreEmptyPresetsToggle);
}

PlugInSettingsComponent::~PlugInSettingsComponent() = default;

void PlugInSettingsComponent::paint (juce::Graphics& g)
{
    // This is the same fill the settings window uses as its background.
    g.fillAll (SettingsPageLayout::pageColour);
}

void PlugInSettingsComponent::resized()
{
    // The order in this list is the order from top to bottom.
    SettingsPageLayout::layOutColumn (*this, { resolutionSlider.get(), frameRateSlider.get(),
                                               sizeSlider.get(), ignoreEmptyPresetsToggle.get() });
}
