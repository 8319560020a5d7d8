/*
 * Mirrors one state-root property into a titled slider and back: slider changes write the tree,
 * and the tree listener moves the slider.
 */
#include "LabeledSlider.h"

namespace
{
constexpr int sliderInset = 10;
}

LabeledSlider::LabeledSlider (const juce::Identifier& property,
                              juce::AudioProcessorValueTreeState& parameterState)
    : apvts (parameterState)
    , propertyId (property)
{
    setText (propertyId.toString());
    setTextLabelPosition (juce::Justification::centredTop);

    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, slider.getTextBoxWidth(),
                            slider.getTextBoxHeight());
    slider.setNumDecimalPlacesToDisplay (0);
    addAndMakeVisible (slider);

    // The write echoes back to refreshFromState; an unchanged value sends no further notification,
    // which ends the loop.
    slider.onValueChange = [this] { apvts.state.setProperty (propertyId, slider.getValue(), nullptr); };

    apvts.state.addListener (this);
}

LabeledSlider::~LabeledSlider()
{
    apvts.state.removeListener (this);
}

void LabeledSlider::refreshFromState()
{
    // A stored 15 clamps to the slider's default top of 10, and the async notification then writes
    // 10 back.
    slider.setValue ((double)apvts.state[propertyId], juce::sendNotificationAsync);
}

void LabeledSlider::resized()
{
    slider.setBounds (getLocalBounds().reduced (sliderInset));
}

void LabeledSlider::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == propertyId)
        refreshFromState();
}
