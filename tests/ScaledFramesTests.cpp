#include <gtest/gtest.h>

#include "editor/LookAndFeelSlider.h"
#include "editor/ScaledFrames.h"
#include "support/PanelKnob.h"

namespace
{
constexpr int frameSize = 250;

juce::Image stripOf (int frames)
{
    juce::Image strip (juce::Image::ARGB, frameSize, frameSize * frames, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame < frames; ++frame)
    {
        g.setColour (juce::Colour ((juce::uint8)frame, 90, 160));
        g.fillEllipse (juce::Rectangle<float> (0.0f, (float)(frame * frameSize), frameSize, frameSize));
    }

    return strip;
}

juce::Rectangle<int> frameArea (int frame)
{
    return { 0, frame * frameSize, frameSize, frameSize };
}

size_t bytesOf (int width, int height)
{
    return (size_t)width * (size_t)height * 4;
}

/** A knob of an editor of its own: its own look and feel, the shared strip. */
struct Knob
{
    explicit Knob (const juce::Image& strip) { lookAndFeel.setKnobImage (strip); }

    void drawAtScale (double value, float scale) { knob.render (value, scale); }

    LookAndFeelSlider lookAndFeel;
    TestSupport::PanelKnob knob{ lookAndFeel };
};
} // namespace

TEST (ScaledFrames, EveryEditorsKnobsShareOneCopyOfAFrameAtOneSize)
{
    const auto strip = stripOf (3);
    Knob first (strip), second (strip);

    first.drawAtScale (0.0, 2.0f);
    const auto oneFrame = bytesOf (388, 358);
    ASSERT_EQ (ScaledFrames::bytesKept (strip), oneFrame);

    // Another editor's knob, and the same knob again: nothing new is made.
    second.drawAtScale (0.0, 2.0f);
    first.drawAtScale (0.0, 2.0f);
    EXPECT_EQ (ScaledFrames::bytesKept (strip), oneFrame);
    EXPECT_EQ (ScaledFrames::frameAtSize (strip, frameArea (0), 388, 358).getPixelData(),
               ScaledFrames::frameAtSize (strip, frameArea (0), 388, 358).getPixelData());

    // Only what is drawn is made: a second frame, then the design size.
    second.drawAtScale (255.0, 2.0f);
    EXPECT_EQ (ScaledFrames::bytesKept (strip), 2 * oneFrame);
    first.drawAtScale (255.0, 1.0f);
    EXPECT_EQ (ScaledFrames::bytesKept (strip), 2 * oneFrame + bytesOf (194, 179));
}

TEST (ScaledFrames, KeepsTheSizesUsedLastAndStaysWithinItsBudget)
{
    const auto strip = stripOf (8);

    // A window being resized passes through many sizes: only the frames of
    // the last ones stay.
    for (int width = 100; width < 100 + ScaledFrames::sizesKept + 3; ++width)
        ScaledFrames::frameAtSize (strip, frameArea (1), width, 90);

    size_t expected = 0;

    for (int width = 100 + 3; width < 100 + ScaledFrames::sizesKept + 3; ++width)
        expected += bytesOf (width, 90);

    EXPECT_EQ (ScaledFrames::bytesKept (strip), expected);

    // Frames far larger than the panel's: the budget holds a few, and the
    // frame drawn longest ago goes first.
    constexpr int large = 2048;
    const auto framesInBudget = (int)(ScaledFrames::byteBudget / bytesOf (large, large));
    ASSERT_GE (framesInBudget, 2);
    ASSERT_LT (framesInBudget, 8);

    const auto first = ScaledFrames::frameAtSize (strip, frameArea (0), large, large);

    for (int frame = 1; frame <= framesInBudget; ++frame)
    {
        // The first frame is drawn again and again: it stays the newest but one.
        ScaledFrames::frameAtSize (strip, frameArea (frame), large, large);
        ScaledFrames::frameAtSize (strip, frameArea (0), large, large);
    }

    EXPECT_LE (ScaledFrames::bytesKept (strip), ScaledFrames::byteBudget);
    EXPECT_EQ (ScaledFrames::frameAtSize (strip, frameArea (0), large, large).getPixelData(),
               first.getPixelData());
    EXPECT_EQ (ScaledFrames::bytesKept (strip), (size_t)framesInBudget * bytesOf (large, large));
}

TEST (ScaledFrames, NothingIsMadeForAnEmptyStripOrSize)
{
    const auto strip = stripOf (1);

    EXPECT_FALSE (ScaledFrames::frameAtSize ({}, frameArea (0), 10, 10).isValid());
    EXPECT_FALSE (ScaledFrames::frameAtSize (strip, frameArea (0), 0, 10).isValid());
    EXPECT_FALSE (ScaledFrames::frameAtSize (strip, {}, 10, 10).isValid());
    EXPECT_EQ (ScaledFrames::bytesKept (strip), 0u);
}
