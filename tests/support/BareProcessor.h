#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace TestSupport
{
/** The smallest complete audio processor: stereo in and out, passes audio
    through by doing nothing, and owns a parameter state built from the given
    layout. For tests and benchmarks that need a parameter state or a
    baseline, but not the plug-in. */
class BareProcessor : public juce::AudioProcessor
{
public:
    explicit BareProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout = {})
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        , apvts (*this, nullptr, "ORVELRC", std::move (layout))
    {
    }

    const juce::String getName() const override { return "Bare"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState apvts;
};
} // namespace TestSupport
