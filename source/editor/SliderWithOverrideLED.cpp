#include "SliderWithOverrideLED.h"

#include "StateIdentifiers.h"

namespace YAV
{
SliderWithOverrideLED::SliderWithOverrideLED (juce::ValueTree tree)
    : parameterTree (std::move (tree))
{
    addAndMakeVisible (slider);
    addChildComponent (overrideLED);
    parameterTree.addListener (this);
}

SliderWithOverrideLED::~SliderWithOverrideLED()
{
    parameterTree.removeListener (this);
}

void SliderWithOverrideLED::resized()
{
    // The unit's data may reach the tree on another thread.
    const juce::MessageManagerLock lock;

    slider.setBounds (getLocalBounds());

    if (overrideLED.isVisible())
        overrideLED.setBounds (getWidth() - 12, getHeight() - 12, 10, 10);
}

void SliderWithOverrideLED::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property != StateIdentifiers::MANUAL_OVERRIDE)
        return;

    // The flag lives on the knob's MANUAL_OVERRIDE child, which this listener
    // hears as part of the knob's subtree.
    const bool overridden = tree.getProperty (property);

    {
        const juce::MessageManagerLock lock;
        overrideLED.setVisible (overridden);
        overrideLED.repaint();
    }

    {
        const juce::MessageManagerLock lock;
        slider.setEnabled (!overridden);
    }

    resized();
}
} // namespace YAV
