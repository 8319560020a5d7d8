#include "SliderWithOverrideLED.h"

#include "StateIdentifiers.h"

namespace YAV
{
using StateIdentifiers::MANUAL_OVERRIDE;

SliderWithOverrideLED::SliderWithOverrideLED (juce::ValueTree tree)
    : parameterTree (std::move (tree))
{
    addAndMakeVisible (slider);
    addChildComponent (overrideLED);
    parameterTree.addListener (this);

    // The unit may hold the knob already: its flag came before this widget.
    showOverride (readOverrideFlag());
}

SliderWithOverrideLED::~SliderWithOverrideLED()
{
    parameterTree.removeListener (this);
}

void SliderWithOverrideLED::setParameterTree (juce::ValueTree newParameterTree)
{
    parameterTree.removeListener (this);
    parameterTree = std::move (newParameterTree);
    parameterTree.addListener (this);

    showOverride (readOverrideFlag());
}

bool SliderWithOverrideLED::readOverrideFlag() const
{
    return (bool)parameterTree.getChildWithName (MANUAL_OVERRIDE)[MANUAL_OVERRIDE];
}

void SliderWithOverrideLED::resized()
{
    // The unit's data may reach the tree on another thread.
    const juce::MessageManagerLock lock;

    if (!lock.lockWasGained())
        return;

    slider.setBounds (getLocalBounds());

    if (overrideLED.isVisible())
        overrideLED.setBounds (getWidth() - 12, getHeight() - 12, 10, 10);
}

void SliderWithOverrideLED::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == MANUAL_OVERRIDE)
        showOverride (readOverrideFlag());
}

void SliderWithOverrideLED::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    // The processor adds the flag's child, already set, when the unit first
    // reports the knob: no property change follows.
    if (child.hasType (MANUAL_OVERRIDE))
        showOverride (readOverrideFlag());
}

void SliderWithOverrideLED::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.hasType (MANUAL_OVERRIDE))
        showOverride (readOverrideFlag());
}

void SliderWithOverrideLED::showOverride (bool overridden)
{
    {
        const juce::MessageManagerLock lock;

        if (!lock.lockWasGained())
            return;

        overrideLED.setVisible (overridden);
        overrideLED.repaint();
    }

    {
        const juce::MessageManagerLock lock;

        if (!lock.lockWasGained())
            return;

        slider.setEnabled (!overridden);
    }

    resized();
}
} // namespace YAV
