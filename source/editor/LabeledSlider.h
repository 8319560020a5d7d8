#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** A titled horizontal slider that mirrors one property of the state tree's
    root in both directions: moving the slider writes the property, and a
    write by anyone else moves the slider. The slider keeps its own range
    (0 to 10), so a value from outside that range is written back clamped
    whenever clamping moved the slider. */
class LabeledSlider : public juce::GroupComponent, private juce::ValueTree::Listener
{
public:
    LabeledSlider (const juce::Identifier& property, juce::AudioProcessorValueTreeState& parameterState);
    ~LabeledSlider() override;

    /** Sets the slider to the state's value of its property, read as a
        double; the write back (if any) comes on the next message loop turn. */
    void refreshFromState();

    const juce::Identifier& getPropertyId() const noexcept { return propertyId; }
    juce::Slider& getSlider() noexcept { return slider; }

    void resized() override;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    juce::Slider slider;
    juce::AudioProcessorValueTreeState& apvts;
    const juce::Identifier propertyId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledSlider)
};
