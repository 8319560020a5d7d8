#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The meter's frame: one picture stretched over the component. The needle
    above it repaints several times a second, so the frame is drawn from a
    copy resampled once per size on screen (and shared by every editor). */
class VUMeterComponent : public juce::Component
{
public:
    VUMeterComponent() = default;

    void setImage (const juce::Image& newImage);

    void paint (juce::Graphics& g) override;

private:
    juce::Image image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VUMeterComponent)
};
