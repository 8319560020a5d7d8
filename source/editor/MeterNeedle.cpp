#include "MeterNeedle.h"

#include <cmath>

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

    const auto angle = levelToAngle (currentLevel);

    if (std::isnan (drawnAngle))
    {
        repaint();
    }
    else
    {
        // A move of the tip by less than a fiftieth of a pixel changes no
        // pixel worth drawing.
        const auto tipMovement = std::abs (angle - drawnAngle) * 1.13f * (float)getHeight();

        if (tipMovement < 0.02f)
            return;

        repaint (areaCoveredBy (drawnAngle).getUnion (areaCoveredBy (angle)));
    }

    drawnAngle = angle;
}

MeterNeedle::Line MeterNeedle::lineFor (float angle) const noexcept
{
    const auto width = (float)getWidth();
    const auto height = (float)getHeight();

    const juce::Point<float> pivot (0.5f * width, 1.3f * height);
    const auto length = 1.13f * height;
    return { pivot, { pivot.x + std::sin (angle) * length, pivot.y - std::cos (angle) * length } };
}

juce::Rectangle<int> MeterNeedle::areaCoveredBy (float angle) const noexcept
{
    const auto line = lineFor (angle);

    // The stroke's round caps, its shadow one pixel down and right, and the
    // anti-aliased edge.
    return juce::Rectangle<float> (line.pivot, line.tip)
        .withTrimmedRight (-1.0f)
        .withTrimmedBottom (-1.0f)
        .expanded (strokeThickness + 2.0f)
        .getSmallestIntegerContainer()
        .getIntersection (getLocalBounds());
}

void MeterNeedle::paint (juce::Graphics& g)
{
    const auto line = lineFor (levelToAngle (currentLevel));

    juce::Path needle;
    needle.startNewSubPath (line.pivot);
    needle.lineTo (line.tip);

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
