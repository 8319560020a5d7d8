#include <gtest/gtest.h>

#include "editor/LookAndFeelSlider.h"
#include "support/PanelKnob.h"

namespace
{
/** A strip whose every frame is one flat colour with the frame's number in
    its red channel, so a drawn pixel tells which frame was drawn. */
juce::Image numberedStrip (int frameSize, int frames)
{
    juce::Image strip (juce::Image::ARGB, frameSize, frameSize * frames, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame < frames; ++frame)
    {
        g.setColour (juce::Colour ((juce::uint8)frame, 40, 200));
        g.fillRect (0, frame * frameSize, frameSize, frameSize);
    }

    return strip;
}

using Knob = TestSupport::PanelKnob;

/** A strip whose frames vary from pixel to pixel (a wash across the frame,
    a grid, transparent corners), so that a frame drawn from the wrong place,
    at the wrong size or resampled twice shows. */
juce::Image patternedStrip (int frameSize, int frames)
{
    juce::Image strip (juce::Image::ARGB, frameSize, frameSize * frames, true);
    juce::Graphics g (strip);

    for (int frame = 0; frame < frames; ++frame)
    {
        const auto area = juce::Rectangle<int> (0, frame * frameSize, frameSize, frameSize).toFloat();
        g.setGradientFill (juce::ColourGradient (juce::Colour ((juce::uint8) (frame * 40), 20, 230),
                                                 area.getTopLeft(), juce::Colours::yellow,
                                                 area.getBottomRight(), false));
        g.fillEllipse (area.reduced (frameSize * 0.1f));
        g.setColour (juce::Colours::black);

        for (int line = 0; line < frameSize; line += 7)
            g.fillRect (area.withX ((float)line).withWidth (1.0f));
    }

    return strip;
}

/** The largest difference in any channel between two pictures of one size. */
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    int largest = 0;

    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // Premultiplied, as drawn: a faint edge pixel's colour means little.
            const auto p = a.getPixelAt (x, y).getPixelARGB(), q = b.getPixelAt (x, y).getPixelARGB();

            for (const auto difference : { p.getRed() - q.getRed(), p.getGreen() - q.getGreen(),
                                           p.getBlue() - q.getBlue(), p.getAlpha() - q.getAlpha() })
                largest = juce::jmax (largest, std::abs (difference));
        }
    }

    return largest;
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;

    return true;
}
} // namespace

TEST (LookAndFeelSlider, FrameGeometryComesFromTheStripsShape)
{
    struct Case
    {
        int width, height;
        int frames, frameWidth, frameHeight;
    };

    const Case cases[] = {
        { 250, 45000, 180, 250, 250 }, // the panel's strip
        { 100, 350, 3, 100, 116 },     // a ragged end: frames of whole division
        { 64, 64, 1, 64, 64 },         // a single frame
    };

    for (const auto& c : cases)
    {
        LookAndFeelSlider lookAndFeel;
        lookAndFeel.setKnobImage (juce::Image (juce::Image::ARGB, c.width, c.height, true));
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_EQ (lookAndFeel.getNumFrames(), c.frames);
        EXPECT_EQ (lookAndFeel.getFrameWidth(), c.frameWidth);
        EXPECT_EQ (lookAndFeel.getFrameHeight(), c.frameHeight);
    }
}

TEST (LookAndFeelSlider, StripsWithoutFramesDrawNoKnob)
{
    LookAndFeelSlider lookAndFeel;
    lookAndFeel.setKnobImage (numberedStrip (50, 4));
    ASSERT_EQ (lookAndFeel.getNumFrames(), 4);

    // Shorter than wide: no frame fits; the old frame size stays.
    lookAndFeel.setKnobImage (juce::Image (juce::Image::ARGB, 50, 49, true));
    EXPECT_EQ (lookAndFeel.getNumFrames(), 0);
    EXPECT_EQ (lookAndFeel.getFrameHeight(), 50);

    Knob knob (lookAndFeel);
    EXPECT_TRUE (isBlank (knob.render (128.0)));

    // A picture that failed to decode.
    lookAndFeel.setKnobImage (juce::Image());
    EXPECT_EQ (lookAndFeel.getNumFrames(), 0);
    EXPECT_TRUE (isBlank (knob.render (255.0)));
}

TEST (LookAndFeelSlider, ValueSelectsTheFrame)
{
    struct Case
    {
        double value;
        int frame;
    };

    // The last frame belongs to the maximum alone; everything truncates.
    const Case cases[] = { { 0.0, 0 },    { 0.01, 0 },    { 1.43, 1 },     { 127.5, 89 },
                           { 128.0, 89 }, { 200.0, 140 }, { 254.99, 178 }, { 255.0, 179 } };

    for (const auto& c : cases)
        EXPECT_EQ (LookAndFeelSlider::frameForValue (c.value, 0.0, 255.0, 180), c.frame) << c.value;
}

TEST (LookAndFeelSlider, FrameSelectionStaysInsideTheStrip)
{
    EXPECT_EQ (LookAndFeelSlider::frameForValue (-3.0, 0.0, 255.0, 180), 0);
    EXPECT_EQ (LookAndFeelSlider::frameForValue (1.0e12, 0.0, 255.0, 180), 179);
    EXPECT_EQ (LookAndFeelSlider::frameForValue (std::nan (""), 0.0, 255.0, 180), 0);
    EXPECT_EQ (LookAndFeelSlider::frameForValue (5.0, 5.0, 5.0, 180), 0); // empty range
    EXPECT_EQ (LookAndFeelSlider::frameForValue (255.0, 0.0, 255.0, 1), 0);
    EXPECT_EQ (LookAndFeelSlider::frameForValue (255.0, 0.0, 255.0, 0), 0);
}

TEST (LookAndFeelSlider, DrawsTheSelectedFrameStretchedOverTheWholeKnob)
{
    LookAndFeelSlider lookAndFeel;
    lookAndFeel.setKnobImage (numberedStrip (250, 180));
    Knob knob (lookAndFeel);

    for (auto [value, frame] :
         { std::pair{ 0.0, 0 }, std::pair{ 128.0, 89 }, std::pair{ 254.99, 178 }, std::pair{ 255.0, 179 } })
    {
        const auto image = knob.render (value);
        SCOPED_TRACE (value);

        // Corners and centre: the one frame fills the knob's 194 x 179.
        for (auto [x, y] : { std::pair{ 1, 1 }, std::pair{ 97, 89 }, std::pair{ 192, 177 } })
        {
            const auto pixel = image.getPixelAt (x, y);
            EXPECT_EQ (pixel.getRed(), frame);
            EXPECT_EQ (pixel.getAlpha(), 255);
        }
    }
}

TEST (LookAndFeelSlider, KnobsLookAsTheirFrameResampledStraightOntoTheScreenAtEveryScale)
{
    // A knob where the panel puts one, drawn at the scales a window takes:
    // whole ones from a copy at the size on screen, others straight from the
    // strip; either way, as the frame resampled onto the screen directly.
    const auto strip = patternedStrip (250, 4);
    LookAndFeelSlider lookAndFeel;
    lookAndFeel.setKnobImage (strip);

    juce::Component panel;
    panel.setSize (600, 300);
    Knob knob (lookAndFeel);
    panel.addAndMakeVisible (knob.slider);
    knob.slider.setTopLeftPosition (363, 71);

    for (const auto scale : { 1.0f, 2.0f, 1.3f, 3.0f })
    {
        for (auto [value, frame] : { std::pair{ 0.0, 0 }, std::pair{ 170.0, 2 } })
        {
            SCOPED_TRACE (juce::String (scale) + " " + juce::String (value));
            knob.slider.setValue (value, juce::dontSendNotification);
            const auto shot = panel.createComponentSnapshot (panel.getLocalBounds(), false, scale);

            juce::Image expected (juce::Image::ARGB, shot.getWidth(), shot.getHeight(), true);
            {
                juce::Graphics g (expected);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.drawImage (strip, 363, 71, 194, 179, 0, frame * 250, 250, 250);
            }

            // The resampler rounds its positions a little differently for a
            // frame drawn at another place: a few steps, not a visible change.
            EXPECT_LE (largestDifference (shot, expected), 3);
        }
    }
}

TEST (LookAndFeelSlider, SwitchesLookAsTheFrameworkDrawsThemAtEveryScaleEnabledOrNot)
{
    // A switch as the panel sets one up: its picture shrunk to the switch
    // (1.3 makes its size whole but not its place).
    const auto picture = patternedStrip (236, 1);
    LookAndFeelSlider lookAndFeel;
    juce::Component panel;
    panel.setSize (400, 200);

    juce::ImageButton ours, framework;

    for (auto* button : { &ours, &framework })
    {
        button->setImages (true, true, true, picture, 1.0f, {}, picture, 1.0f, {}, picture, 1.0f, {}, 0.0f);
        panel.addChildComponent (*button);
        button->setBounds (215, 33, 80, 80);
    }

    ours.setLookAndFeel (&lookAndFeel);

    for (const auto scale : { 1.0f, 2.0f, 1.3f })
    {
        for (const auto enabled : { true, false })
        {
            SCOPED_TRACE (juce::String (scale) + (enabled ? " enabled" : " disabled"));
            const auto shotOf = [&] (juce::ImageButton& button)
            {
                button.setVisible (true);
                button.setEnabled (enabled);
                const auto shot = panel.createComponentSnapshot (panel.getLocalBounds(), false, scale);
                button.setVisible (false);
                return shot;
            };

            EXPECT_LE (largestDifference (shotOf (ours), shotOf (framework)), 3);
        }
    }

    ours.setLookAndFeel (nullptr);
}
