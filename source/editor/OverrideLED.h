#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace YAV
{
/** The small lamp that lights while the unit holds a knob under manual
    override. Starts hidden; its owner shows it. */
class OverrideLED : public juce::Component
{
public:
    enum ColourIds
    {
        ledColourId = 0x2000000
    };

    OverrideLED();

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverrideLED)
};
} // namespace YAV
