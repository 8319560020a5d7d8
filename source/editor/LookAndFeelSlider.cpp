#include "LookAndFeelSlider.h"

#include "ScaledFrames.h"

#include <cmath>

LookAndFeelSlider::~LookAndFeelSlider() = default;

void LookAndFeelSlider::setKnobImage (const juce::Image& image)
{
    filmStrip = image;

    if (!filmStrip.isValid())
    {
        numFrames = 0;
        return;
    }

    numFrames = filmStrip.getHeight() / filmStrip.getWidth();

    if (numFrames > 0)
    {
        frameHeight = filmStrip.getHeight() / numFrames;
        frameWidth = filmStrip.getWidth();
    }
}

int LookAndFeelSlider::frameForValue (double value, double minimum, double maximum, int frames)
{
    if (frames <= 0)
        return 0;

    const auto v = (float)value;
    const auto lo = (float)minimum;
    const auto hi = (float)maximum;

    if (!(hi > lo))
        return 0;

    // Single precision and truncation, so the last frame belongs to the
    // maximum alone.
    const auto frame = (v - lo) / (hi - lo) * (float)(frames - 1);

    if (!(frame > 0.0f))
        return 0;

    return (int)juce::jmin (frame, (float)(frames - 1));
}

void LookAndFeelSlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float, float,
                                          float, juce::Slider& slider)
{
    if (!filmStrip.isValid() || numFrames <= 0)
        return;

    const auto frame = frameForValue (slider.getValue(), slider.getMinimum(), slider.getMaximum(), numFrames);
    const juce::Rectangle<int> source (0, frame * frameHeight, frameWidth, frameHeight);

    if (!drawScaledCopy (g, source, width, height))
        g.drawImage (filmStrip, 0, 0, width, height, source.getX(), source.getY(), source.getWidth(),
                     source.getHeight());
}

bool LookAndFeelSlider::drawScaledCopy (juce::Graphics& g, juce::Rectangle<int> source, int width, int height)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto physicalWidth = (float)width * scale;
    const auto physicalHeight = (float)height * scale;

    // A knob whose size on screen is no whole number of pixels is resampled
    // as it is drawn, as before: a copy would be resampled a second time.
    const auto isWhole = [] (float size) { return std::abs (size - std::round (size)) < 0.01f; };

    if (!isWhole (physicalWidth) || !isWhole (physicalHeight))
        return false;

    const auto copy = ScaledFrames::frameAtSize (filmStrip, source, juce::roundToInt (physicalWidth),
                                                 juce::roundToInt (physicalHeight));

    if (!copy.isValid())
        return false;

    // The copy has the knob's size in physical pixels, so it is copied pixel
    // for pixel, to the nearest whole pixel where the knob lies between two.
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImage (copy, juce::Rectangle<float> ((float)width, (float)height),
                 juce::RectanglePlacement::stretchToFit);
    return true;
}
