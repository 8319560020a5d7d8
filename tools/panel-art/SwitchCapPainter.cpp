#include "SwitchCapPainter.h"

#include "PanelLayout.h"

namespace
{
juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
{
    return juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
}

void paintBezel (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (circle (centre.translated (2.0f, 4.0f), radius));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd8d8dc), centre.translated (0, -radius),
                                             juce::Colour (0xff404044), centre.translated (0, radius),
                                             false));
    g.fillEllipse (circle (centre, radius));

    // The bezel's inner wall, in shadow from the top.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a1a1c), centre.translated (0, -radius),
                                             juce::Colour (0xff8a8a90), centre.translated (0, radius),
                                             false));
    g.fillEllipse (circle (centre, radius - 9.0f));

    g.setColour (juce::Colour (0xff050505));
    g.fillEllipse (circle (centre, radius - 14.0f));
}

void paintCap (juce::Graphics& g, juce::Point<float> centre, float radius, bool isOn)
{
    const auto bounds = circle (centre, radius);

    if (isOn)
    {
        // Lit from inside: a hot centre fading to deep orange at the rim.
        juce::ColourGradient glow (juce::Colour (0xffffc46a), centre, juce::Colour (0xffa83a00),
                                   centre.translated (radius, 0), true);
        glow.addColour (0.45, juce::Colour (0xffff8a1c));
        glow.addColour (0.85, juce::Colour (0xffd25a06));
        g.setGradientFill (glow);
    }
    else
    {
        // Unlit: the same amber lens with no light behind it, a dull dark
        // brown that only the room's light picks out.
        juce::ColourGradient plastic (
            juce::Colour (0xff6a3716), centre.translated (-radius * 0.3f, -radius * 0.4f),
            juce::Colour (0xff241006), centre.translated (radius * 0.7f, radius * 0.8f), true);
        plastic.addColour (0.5, juce::Colour (0xff4a250e));
        g.setGradientFill (plastic);
    }

    g.fillEllipse (bounds);

    // Frosted lens texture: fine concentric rings.
    for (float r = 6.0f; r < radius; r += 6.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (isOn ? 0.06f : 0.03f));
        g.drawEllipse (circle (centre, r), 1.2f);
    }

    // A highlight on the top left of the lens.
    juce::ColourGradient sheen (juce::Colours::white.withAlpha (isOn ? 0.35f : 0.16f),
                                centre.translated (-radius * 0.35f, -radius * 0.55f),
                                juce::Colours::white.withAlpha (0.0f), centre.translated (0, radius * 0.1f),
                                false);
    g.setGradientFill (sheen);
    g.fillEllipse (circle (centre.translated (-radius * 0.12f, -radius * 0.3f), radius * 0.62f));

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawEllipse (bounds, 2.0f);
}
} // namespace

juce::Image SwitchCapPainter::render (bool isOn)
{
    return render (isOn, PanelLayout::switchCapSize, PanelLayout::switchCapSize);
}

juce::Image SwitchCapPainter::render (bool isOn, int width, int height)
{
    constexpr auto size = (float)PanelLayout::switchCapSize;

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    // Drawn in the square picture's pixels, stretched to the size asked for.
    g.addTransform (juce::AffineTransform::scale ((float)width / size, (float)height / size));

    const juce::Point<float> centre (size * 0.5f, size * 0.5f - 2.0f);
    const float bezelRadius = size * 0.5f - 6.0f;

    if (isOn)
    {
        // The lit cap spills a little light onto the bezel.
        juce::ColourGradient halo (juce::Colour (0x80ff9a30), centre, juce::Colour (0x00ff9a30),
                                   centre.translated (bezelRadius + 4.0f, 0), true);
        g.setGradientFill (halo);
        g.fillEllipse (circle (centre, bezelRadius + 4.0f));
    }

    paintBezel (g, centre, bezelRadius);
    paintCap (g, centre, bezelRadius - 18.0f, isOn);

    return image;
}
