#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace YAV
{
/** Draws one picture stretched over the whole component: the front plate.
    The plate is resampled once per size on screen and that copy is shared by
    every editor of the process, so neither a knob's repaint above it nor a
    second editor resamples the large plate again. */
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
