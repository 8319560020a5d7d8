#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace YAV
{
/** Draws one picture stretched over the whole component: the front plate.
    The component caches its own rendering, so the large scaled plate is only
    resampled when the component is repainted, not on every knob movement
    above it. */
class BackgroundImage : public juce::Component
{
public:
    /** Keeps its own handle on the picture (sharing its pixels); the pointer
        must not be null. */
    explicit BackgroundImage (const juce::Image* imageToDraw);
    ~BackgroundImage() override;

    void paint (juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Image> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundImage)
};
} // namespace YAV
