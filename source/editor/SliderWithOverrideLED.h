#pragma once

#include "OverrideLED.h"
#include "PanelKnobSlider.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace YAV
{
/** One knob of the front panel: a slider (configured by the panel) with the
    override lamp in its bottom-right corner. It listens to the knob's "PARAM"
    tree: while the unit reports the knob under manual override, the lamp is
    lit and the slider cannot be dragged (the unit's value still moves it).

    The flag lives on a MANUAL_OVERRIDE child that the processor adds when the
    unit first reports the knob, so the widget reads the flag when it is built,
    when that child comes or goes, and when it is given another tree. */
class SliderWithOverrideLED : public juce::Component, public juce::ValueTree::Listener
{
public:
    /** The knob's "PARAM" child of the state; an invalid tree never lights. */
    explicit SliderWithOverrideLED (juce::ValueTree parameterTree);
    ~SliderWithOverrideLED() override;

    /** Follows the knob's "PARAM" child of a new state tree from now on: a
        preset load replaces the whole tree, and the old one is never written
        again. */
    void setParameterTree (juce::ValueTree newParameterTree);

    void resized() override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;

    PanelKnobSlider& getSlider() noexcept { return slider; }
    const OverrideLED& getOverrideLED() const noexcept { return overrideLED; }

    /** True while the unit's own panel holds the knob (its lamp is lit). */
    bool isHeldOnUnit() const noexcept { return overrideLED.isVisible(); }

private:
    bool readOverrideFlag() const;
    void showOverride (bool overridden);

    PanelKnobSlider slider;
    OverrideLED overrideLED;
    juce::ValueTree parameterTree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderWithOverrideLED)
};
} // namespace YAV
