/*
 * Draws the knob's pictures. render stacks one frame per pointer position into a single vertical
 * strip, and renderFrame draws one frame at any pixel size. Every frame goes through paintKnob,
 * which paints the shadow, the turning skirt and the cap, always in the knob's on-screen units,
 * with a transform stretching them to the frame's pixels. The cap's spun face is the same in every
 * frame, so renderCapFace computes it once per pixel size and each paintKnob call receives it.
 */
#include "KnobStripPainter.h"

#include "PanelLayout.h"

#include <vector>

namespace
{
// Drawing happens in these on-screen units, so the square frame stretches the knob unevenly, and
// the panel's squeeze back to this rectangle makes it round again.
constexpr float knobScreenWidth = 194.0f;
constexpr float knobScreenHeight = 179.0f;
// paintKnob and renderCapFace both derive the cap's radius from this share of the skirt's radius,
// so the precomputed face lines up with the cap drawn over it.
constexpr float capToSkirt = 0.78f;

float pointerAngleOf (int frame)
{
    const float sweep = juce::degreesToRadians (PanelLayout::knobSweepDegrees);
    return -sweep * 0.5f + sweep * (float)frame / (float)(PanelLayout::knobFrameCount - 1);
}

// 74 percent of half the shorter side. For 194 x 179 that is 179 x 0.37, about 66.2 units, which
// leaves room for the shadow's wider, offset rings.
float skirtRadiusFor (float width, float height)
{
    return juce::jmin (width, height) * 0.5f * 0.74f;
}

// Angle 0 points straight up and positive angles turn clockwise, because screen y grows downwards;
// the cap face's atan2 uses the same convention.
juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + std::sin (angle) * radius, centre.y - std::cos (angle) * radius };
}

void paintShadow (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    // A soft drop shadow towards the bottom right, as if lit from the top left.
    for (int i = 0; i < 10; ++i)
    {
        // The rings shrink one unit at a time from radius + 10 to radius + 1, each at 5 percent
        // black. The overlaps darken towards the middle: the outer unit gets one layer and the
        // inner disc all ten, about 40 percent.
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
        // Shading follows each ridge's absolute direction, peaking at -pi/4 (up and left). The
        // ridges move with the knob while their highlight stays towards the light; alpha runs from
        // 0.25 to 0.75.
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
    // The mark is stroked after the ridges, so it sits over the ones it crosses.
    mark.startNewSubPath (polar (centre, radius - 9.0f, angle));
    mark.lineTo (polar (centre, radius - 1.5f, angle));
    g.setColour (juce::Colour (0xfff4efe4));
    g.strokePath (mark,
                  juce::PathStrokeType (3.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

/** The spun-aluminium face of the cap, the same in every frame (the light
    does not turn with the knob), computed per pixel of the frame so the
    circular highlights stay smooth. Coordinates are the knob's on-screen
    units, which the frame stretches to its square. */
juce::Image paintCapFace (float width, float height, float radius, int pixelWidth, int pixelHeight)
{
    // The image starts cleared, so pixels skipped outside the cap stay transparent.
    juce::Image face (juce::Image::ARGB, pixelWidth, pixelHeight, true);
    juce::Image::BitmapData pixels (face, juce::Image::BitmapData::writeOnly);

    // Each pixel's centre is mapped back into screen units. For a 250-pixel square over 194 x 179
    // that is about 0.78 units across and 0.72 down per pixel, the same uneven space the frame
    // uses.
    const float toScreenX = width / (float)pixelWidth;
    const float toScreenY = height / (float)pixelHeight;
    const juce::Point<float> centre (width * 0.5f, height * 0.5f);

    // Fine turning grooves: a random shade for each thin ring.
    constexpr int ringsPerUnit = 3;
    // One more ring than the cap's radius: the anti-aliased rim reaches half a
    // unit past it.
    std::vector<float> grooves ((size_t)((radius + 1.0f) * (float)ringsPerUnit) + 1);
    // A fixed seed gives the same grooves on every run, so the generated pictures are
    // reproducible.
    juce::Random random (3);

    // For the cap radius of about 51.7 units the table holds (size_t)(52.7 x 3) + 1 = 158 shades,
    // each between -0.025 and 0.025.
    for (auto& groove : grooves)
        groove = (random.nextFloat() - 0.5f) * 0.05f;

    for (int y = 0; y < pixelHeight; ++y)
    {
        for (int x = 0; x < pixelWidth; ++x)
        {
            const float dx = ((float)x + 0.5f) * toScreenX - centre.x;
            const float dy = ((float)y + 0.5f) * toScreenY - centre.y;
            const float r = std::sqrt (dx * dx + dy * dy);
            // Coverage falls linearly across one unit centred on the rim: it is 1 inside radius -
            // 0.5 and 0 beyond radius + 0.5, which anti-aliases the edge.
            const float coverage = juce::jlimit (0.0f, 1.0f, radius - r + 0.5f);

            if (coverage <= 0.0f)
                continue;

            // Brushed in circles: brightness follows the angle to the light.
            const float a = std::atan2 (dx, -dy);
            // Cosine of twice the angle gives two bright lobes on opposite sides of the cap,
            // centred 0.6 radians clockwise from up and opposite it.
            const float sheen = std::cos (2.0f * (a - 0.6f));
            // Each groove is a third of a unit wide. The clamp lets rim pixels just past the
            // radius reuse the last shade.
            const float groove = grooves[juce::jmin (grooves.size() - 1, (size_t)(r * (float)ringsPerUnit))];
            // Grooves are strongest where the sheen is bright and vanish where it is -1. The level
            // stays between about 0.34 and 0.95, and blue is 1 percent higher for a cool tint.
            const float level = 0.62f + 0.22f * sheen + 0.06f * std::cos (a + 2.4f) + groove * (1.0f + sheen);
            pixels.setPixelColour (x, y, juce::Colour::fromFloatRGBA (level, level, level * 1.01f, coverage));
        }
    }

    return face;
}

// The face image is stretched over the whole width x height rectangle, not the cap's bounds,
// because paintCapFace drew its circle within that rectangle. It matches the cap only for the
// knob's on-screen size and cap radius, which is what paintKnob passes.
void paintCap (juce::Graphics& g, const juce::Image& face, juce::Point<float> centre, float radius,
               float angle, float width, float height)
{
    const auto bounds = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);

    g.drawImageTransformed (face, juce::AffineTransform::scale (width / (float)face.getWidth(),
                                                                height / (float)face.getHeight()));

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
    // A chamfer ring one unit inside the rim, shaded light at the top to dark at the bottom, then
    // a thin dark outline at the very edge.
    g.drawEllipse (bounds.reduced (1.0f), 2.0f);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawEllipse (bounds, 0.8f);

    // The pointer: an engraved line filled with black, with a light lower lip.
    juce::Path pointer;
    pointer.startNewSubPath (polar (centre, radius * 0.28f, angle));
    pointer.lineTo (polar (centre, radius - 5.0f, angle));
    const juce::PathStrokeType stroke (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    // The lip is the same stroke shifted 0.6 right and 0.9 down. It is drawn first, so the black
    // line covers all of it except a sliver along the lower right.
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.strokePath (pointer, stroke, juce::AffineTransform::translation (0.6f, 0.9f));
    g.setColour (juce::Colour (0xff101012));
    g.strokePath (pointer, stroke);
}
} // namespace

// Each part paints over the one before, so the cap hides the skirt's centre and the skirt hides
// most of the shadow.
void KnobStripPainter::paintKnob (juce::Graphics& g, const juce::Image& capFace, float width, float height,
                                  float pointerAngle)
{
    const juce::Point<float> centre (width * 0.5f, height * 0.5f);
    const float skirtRadius = skirtRadiusFor (width, height);

    paintShadow (g, centre, skirtRadius);
    paintSkirt (g, centre, skirtRadius, pointerAngle);
    paintCap (g, capFace, centre, skirtRadius * capToSkirt, pointerAngle, width, height);
}

juce::Image KnobStripPainter::render()
{
    using namespace PanelLayout;

    // Frame n sits at y = n x 250; with 180 frames the strip is 250 x 45000 pixels.
    juce::Image strip (juce::Image::ARGB, knobFrameSize, knobFrameSize * knobFrameCount, true);
    juce::Graphics g (strip);

    const auto capFace = renderCapFace (knobFrameSize, knobFrameSize);

    for (int frame = 0; frame < knobFrameCount; ++frame)
    {
        // Restoring the state after each frame keeps that frame's clip and transform from piling
        // onto the next.
        const juce::Graphics::ScopedSaveState saved (g);
        // The clip keeps anything drawn for one frame out of its neighbours.
        g.reduceClipRegion (0, frame * knobFrameSize, knobFrameSize, knobFrameSize);

        // Draw in the knob's on-screen units; the frame is stretched back to
        // them when the panel shows it.
        g.addTransform (juce::AffineTransform::scale ((float)knobFrameSize / knobScreenWidth,
                                                      (float)knobFrameSize / knobScreenHeight)
                            .translated (0.0f, (float)(frame * knobFrameSize)));

        // The scale applies first, about 1.29 across and 1.40 down, and the frame's pixel offset
        // after it.
        paintKnob (g, capFace, knobScreenWidth, knobScreenHeight, pointerAngleOf (frame));
    }

    return strip;
}

juce::Image KnobStripPainter::renderCapFace (int width, int height)
{
    return paintCapFace (knobScreenWidth, knobScreenHeight,
                         skirtRadiusFor (knobScreenWidth, knobScreenHeight) * capToSkirt, width, height);
}

// The clamp makes out-of-range frames show an end position: 200 draws frame 179 and -3 draws frame
// 0.
juce::Image KnobStripPainter::renderFrame (int frame, const juce::Image& capFace, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.addTransform (
        juce::AffineTransform::scale ((float)width / knobScreenWidth, (float)height / knobScreenHeight));
    paintKnob (g, capFace, knobScreenWidth, knobScreenHeight,
               pointerAngleOf (juce::jlimit (0, PanelLayout::knobFrameCount - 1, frame)));
    return image;
}
