#pragma once

#include "PluginProcessor.h"

namespace YAV
{

/** Blinks the unit's Bypass switch so that the user can tell which unit this
    instance controls, then gives the switch back the Bypass parameter's
    value. Only the unit blinks: the Bypass parameter never changes.

    The blink belongs to the unit it started on: every value goes to that
    unit, and when the instance lets go of it (another unit chosen, the host
    bypassing the plug-in, the unit lost) the blink ends at once and that unit,
    never the next one, gets its Bypass back. Message thread. */
class PluginProcessor::IdentifyBlinker : private juce::Timer, private juce::ValueTree::Listener
{
public:
    /** Starts blinking the unit the processor is bound to now. */
    explicit IdentifyBlinker (PluginProcessor& processor);
    ~IdentifyBlinker() override;

private:
    void timerCallback() override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    bool isStillOnItsUnit() const;
    void send (float value);
    void finish();

    PluginProcessor& processor;
    const juce::String unitIp;
    const int unitPort;
    bool blinkOn = false;
    int ticksLeft = 20;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IdentifyBlinker)
};

} // namespace YAV
