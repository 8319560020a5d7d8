#pragma once

#include "PluginProcessor.h"

namespace YAV
{

/** Blinks the unit's Bypass switch so that the user can tell which unit this
    instance controls, then sends the switch's saved value. Only the unit
    blinks: the Bypass parameter never changes. */
class PluginProcessor::IdentifyBlinker : private juce::Timer
{
public:
    IdentifyBlinker (juce::WeakReference<PluginProcessor> processor, float valueToRestore);
    ~IdentifyBlinker() override;

private:
    void timerCallback() override;

    juce::WeakReference<PluginProcessor> processorRef;
    float savedValue;
    bool blinkOn = false;
    int ticksLeft = 20;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IdentifyBlinker)
};

} // namespace YAV
