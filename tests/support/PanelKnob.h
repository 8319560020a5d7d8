#pragma once

#include "editor/LookAndFeelSlider.h"

namespace TestSupport
{
/** A knob slider as the front panel sets it up, at its on-panel size, drawn
    by the given look and feel. */
struct PanelKnob
{
    explicit PanelKnob (LookAndFeelSlider& lookAndFeel)
    {
        slider.setLookAndFeel (&lookAndFeel);
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        slider.setRange (0.0, 255.0);
        slider.setSize (194, 179);
    }

    ~PanelKnob() { slider.setLookAndFeel (nullptr); }

    PanelKnob (const PanelKnob&) = delete;
    PanelKnob& operator= (const PanelKnob&) = delete;

    /** The knob at value, drawn at scale. */
    juce::Image render (double value, float scale = 1.0f)
    {
        slider.setValue (value, juce::dontSendNotification);
        return slider.createComponentSnapshot (slider.getLocalBounds(), false, scale);
    }

    juce::Slider slider;
};
} // namespace TestSupport
