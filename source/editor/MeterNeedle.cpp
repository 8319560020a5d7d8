#include "MeterNeedle.h"

namespace YAV
{
MeterNeedle::MeterNeedle (juce::Colour needleColour)
    : colour (needleColour)
{
    startTimer (110);
}

MeterNeedle::~MeterNeedle()
{
    stopTimer();
}

void MeterNeedle::setLevel (float newLevel) noexcept
{
    targetLevel.store (newLevel);
}

void MeterNeedle::timerCallback()
{
    currentLevel += (targetLevel.load() - currentLevel) * smoothing;
    repaint();
}

void MeterNeedle::paint (juce::Graphics& g)
{
    const auto width = (float)getWidth();
    const auto height = (float)getHeight();

    const juce::Point<float> pivot (0.5f * width, 1.3f * height);
    const auto length = 1.13f * height;
    const auto angle = levelToAngle (currentLevel);
    const juce::Point<float> tip (pivot.x + std::sin (angle) * length, pivot.y - std::cos (angle) * length);

    juce::Path needle;
    needle.startNewSubPath (pivot);
    needle.lineTo (tip);

    g.setColour (colour);
    g.setOpacity (0.9f);
    g.strokePath (needle, juce::PathStrokeType (strokeThickness, juce::PathStrokeType::curved,
                                                juce::PathStrokeType::rounded));

    // A soft shadow one pixel down and right, over the needle itself.
    g.setColour (juce::Colour (0x4c000000));
    g.strokePath (needle,
                  juce::PathStrokeType (strokeThickness * 0.8f, juce::PathStrokeType::curved,
                                        juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (1.0f, 1.0f));
}
} // namespace YAV
