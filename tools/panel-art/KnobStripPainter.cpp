#include "KnobStripPainter.h"

#include "PanelLayout.h"

namespace
{
constexpr float knobScreenWidth = 194.0f;
constexpr float knobScreenHeight = 179.0f;

juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + std::sin (angle) * radius, centre.y - std::cos (angle) * radius };
}

void paintShadow (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    // A soft drop shadow towards the bottom right, as if lit from the top left.
    for (int i = 0; i < 10; ++i)
    {
        const float r = radius + 10.0f - (float)i;
        g.setColour (juce::Colours::black.withAlpha (0.05f));
        g.fillEllipse (
            juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (centre.translated (3.0f, 6.0f)));
    }
}

void paintSkirt (juce::Graphics& g, juce::Point<float> centre, float radius, float angle)
{
    const auto bounds = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3a3e), centre.translated (-radius, -radius),
                                             juce::Colour (0xff0e0e10), centre.translated (radius, radius),
                                             false));
    g.fillEllipse (bounds);

    // Knurled grip ridges, turning with the knob.
    constexpr int ridges = 48;

    for (int i = 0; i < ridges; ++i)
    {
        const float a = angle + juce::MathConstants<float>::twoPi * (float)i / (float)ridges;
        const float light = 0.5f + 0.5f * std::cos (a + juce::MathConstants<float>::pi * 0.25f);
        juce::Path ridge;
        ridge.startNewSubPath (polar (centre, radius - 7.0f, a));
        ridge.lineTo (polar (centre, radius - 1.0f, a));
        g.setColour (juce::Colour (0xff707078).withAlpha (0.25f + 0.5f * light));
        g.strokePath (ridge, juce::PathStrokeType (1.6f));
    }

    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (bounds.reduced (0.5f), 1.0f);

    // The position mark on the skirt.
    juce::Path mark;
    mark.startNewSubPath (polar (centre, radius - 9.0f, angle));
    mark.lineTo (polar (centre, radius - 1.5f, angle));
    g.setColour (juce::Colour (0xfff4efe4));
    g.strokePath (mark,
                  juce::PathStrokeType (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void paintCap (juce::Graphics& g, juce::Point<float> centre, float radius, float angle)
{
    const auto bounds = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);

    // Spun aluminium: brightness changes around the centre with the light's
    // direction, the same on every frame (the light does not turn).
    constexpr int wedges = 360;
    const float step = juce::MathConstants<float>::twoPi / (float)wedges;

    for (int i = 0; i < wedges; ++i)
    {
        const float a = step * (float)i;
        const float sheen = std::cos (2.0f * (a - 0.6f));
        const float level = 0.62f + 0.22f * sheen + 0.06f * std::cos (a + 2.4f);
        juce::Path wedge;
        wedge.addPieSegment (bounds, a, a + step * 1.08f, 0.0f);
        g.setColour (juce::Colour::fromFloatRGBA (level, level, level * 1.01f, 1.0f));
        g.fillPath (wedge);
    }

    // Fine concentric turning marks.
    for (float r = 3.0f; r < radius; r += 1.7f)
    {
        g.setColour (juce::Colours::black.withAlpha (((int)r % 2) == 0 ? 0.05f : 0.02f));
        g.drawEllipse (juce::Rectangle<float> (r * 2.0f, r * 2.0f).withCentre (centre), 0.6f);
    }

    // Dome shading: light from the top left.
    juce::ColourGradient dome (
        juce::Colours::white.withAlpha (0.22f), centre.translated (-radius * 0.5f, -radius * 0.6f),
        juce::Colours::black.withAlpha (0.25f), centre.translated (radius * 0.6f, radius * 0.8f), true);
    g.setGradientFill (dome);
    g.fillEllipse (bounds);

    // Chamfered edge.
    g.setGradientFill (
        juce::ColourGradient (juce::Colours::white.withAlpha (0.7f), centre.translated (0, -radius),
                              juce::Colours::black.withAlpha (0.6f), centre.translated (0, radius), false));
    g.drawEllipse (bounds.reduced (1.0f), 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (bounds, 0.8f);

    // The pointer: an engraved line filled with black, with a light lower lip.
    juce::Path pointer;
    pointer.startNewSubPath (polar (centre, radius * 0.28f, angle));
    pointer.lineTo (polar (centre, radius - 5.0f, angle));
    const juce::PathStrokeType stroke (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.strokePath (pointer, stroke, juce::AffineTransform::translation (0.6f, 0.9f));
    g.setColour (juce::Colour (0xff101012));
    g.strokePath (pointer, stroke);
}
} // namespace

void KnobStripPainter::paintKnob (juce::Graphics& g, float width, float height, float pointerAngle)
{
    const juce::Point<float> centre (width * 0.5f, height * 0.5f);
    const float skirtRadius = juce::jmin (width, height) * 0.5f * 0.74f;
    const float capRadius = skirtRadius * 0.78f;

    paintShadow (g, centre, skirtRadius);
    paintSkirt (g, centre, skirtRadius, pointerAngle);
    paintCap (g, centre, capRadius, pointerAngle);
}

juce::Image KnobStripPainter::render()
{
    using namespace PanelLayout;

    juce::Image strip (juce::Image::ARGB, knobFrameSize, knobFrameSize * knobFrameCount, true);
    juce::Graphics g (strip);

    const float sweep = juce::degreesToRadians (knobSweepDegrees);

    for (int frame = 0; frame < knobFrameCount; ++frame)
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (0, frame * knobFrameSize, knobFrameSize, knobFrameSize);

        // Draw in the knob's on-screen units; the frame is stretched back to
        // them when the panel shows it.
        g.addTransform (juce::AffineTransform::scale ((float)knobFrameSize / knobScreenWidth,
                                                      (float)knobFrameSize / knobScreenHeight)
                            .translated (0.0f, (float)(frame * knobFrameSize)));

        const float angle = -sweep * 0.5f + sweep * (float)frame / (float)(knobFrameCount - 1);
        paintKnob (g, knobScreenWidth, knobScreenHeight, angle);
    }

    return strip;
}
