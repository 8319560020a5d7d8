/*
 * Paints the menu button as a square picture. Drawing uses the units of the panel's menuButton
 * rectangle scaled up to the square, so the panel's squeeze back restores the key's shape.
 * Pressed, the key's gradient darkens and the outline turns black. The bars turn orange and drop
 * one unit.
 */
#include "MenuButtonPainter.h"

#include "PanelLayout.h"

juce::Image MenuButtonPainter::render (bool isPressed)
{
    using namespace PanelLayout;

    juce::Image image (juce::Image::ARGB, menuButtonSize, menuButtonSize, true);
    juce::Graphics g (image);

    const auto shown = menuButton;
    g.addTransform (juce::AffineTransform::scale ((float)menuButtonSize / (float)shown.width,
                                                  (float)menuButtonSize / (float)shown.height));

    // The 1.5-unit inset keeps the 1.2-unit outline inside the picture.
    const auto key = juce::Rectangle<float> ((float)shown.width, (float)shown.height).reduced (1.5f);

    g.setGradientFill (juce::ColourGradient (
        isPressed ? juce::Colour (0xff141416) : juce::Colour (0xff3c3c41), key.getTopLeft(),
        isPressed ? juce::Colour (0xff232326) : juce::Colour (0xff1c1c1f), key.getBottomLeft(), false));
    g.fillRoundedRectangle (key, 5.0f);

    g.setColour (isPressed ? juce::Colours::black : juce::Colour (0xff5a5a60));
    g.drawRoundedRectangle (key, 5.0f, 1.2f);

    const float offset = isPressed ? 1.0f : 0.0f;
    const auto barColour = isPressed ? juce::Colour (0xffff8a1c) : juce::Colour (0xffeae4d8);

    // Three bars 7.5 units apart, centred on the key.
    for (int i = -1; i <= 1; ++i)
    {
        const auto bar = juce::Rectangle<float> (22.0f, 3.0f)
                             .withCentre (key.getCentre().translated (0.0f, (float)i * 7.5f + offset));
        g.setColour (barColour);
        g.fillRoundedRectangle (bar, 1.5f);
    }

    return image;
}
