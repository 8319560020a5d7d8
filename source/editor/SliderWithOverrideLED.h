#pragma once

#include "OverrideLED.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace YAV
{
/** One knob of the front panel: a slider (configured by the panel) with the
    override lamp in its bottom-right corner. It listens to the knob's "PARAM"
    tree: while the unit reports the knob under manual override, the lamp is
    lit and the slider cannot be dragged (the unit's value still moves it). */
class SliderWithOverrideLED : public juce::Component, public juce::ValueTree::Listener
{
public:
    /** The knob's "PARAM" child of the state. Its current override flag is not
        read: the lamp follows the flag from its next change on. */
    explicit SliderWithOverrideLED (juce::ValueTree parameterTree);
    ~SliderWithOverrideLED() override;

    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::Slider& getSlider() noexcept { return slider; }
    const OverrideLED& getOverrideLED() const noexcept { return overrideLED; }

private:
    juce::Slider slider;
    OverrideLED overrideLED;
    juce::ValueTree parameterTree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderWithOverrideLED)
};
} // namespace YAV
