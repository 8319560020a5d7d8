/*
 * Paints the about window's logo on a transparent ground. A brushed-metal fill is clipped to a
 * rounded badge inset 6 pixels from the picture's edge, and a faint outline goes around it. The
 * name goes on the left, an accent on the right and a smaller line beneath them.
 */
#include "LogoPainter.h"

#include "BrushedMetal.h"
#include "PanelLayout.h"

juce::Image LogoPainter::render (const PanelTypefaces& typefaces)
{
    using namespace PanelLayout;

    juce::Image image (juce::Image::ARGB, logoWidth, logoHeight, true);

    // The metal goes into its own image so it can be clipped to the badge's rounded outline when
    // copied in.
    juce::Image metal (juce::Image::ARGB, logoWidth, logoHeight, true);
    BrushedMetal::fill (metal, metal.getBounds(), juce::Colour (0xff2a2a2e), 0.9f, 7);

    juce::Graphics g (image);
    const auto badge = image.getBounds().toFloat().reduced (6.0f);

    juce::Path outline;
    outline.addRoundedRectangle (badge, 28.0f);

    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (outline);
        g.drawImageAt (metal, 0, 0);
    }

    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.strokePath (outline, juce::PathStrokeType (3.0f));

    const auto print = juce::Colour (0xfff1ebdf);
    const auto accent = juce::Colour (0xffff8a1c);

    // removeFromTop takes the name's 170-unit band off this box, leaving the rest for the smaller
    // line below.
    auto name = badge.reduced (70.0f, 40.0f);
    g.setColour (print);
    g.setFont (typefaces.font (150.0f, true, 0.18f));
    g.drawText ("ORVEL", name.removeFromTop (170.0f), juce::Justification::centredLeft);

    g.setColour (accent);
    g.setFont (typefaces.font (150.0f, false, 0.05f));
    // This box is rebuilt because name was shrunk; it is the same 170-unit band, with the text
    // right-aligned.
    g.drawText ("RC", badge.reduced (70.0f, 40.0f).withTop (badge.getY() + 40.0f).withHeight (170.0f),
                juce::Justification::centredRight);

    g.setColour (print.withAlpha (0.7f));
    g.setFont (typefaces.font (34.0f, false, 0.35f));
    g.drawText (juce::String (juce::CharPointer_UTF8 ("REMOTE CONTROL  \xc2\xb7  BRANNOW AUDIO")), name,
                juce::Justification::centredLeft);

    return image;
}
