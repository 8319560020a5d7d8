/*
 * Renders the printed front plate. A brushed-metal base is made at design size and stretched when
 * another size is asked for. Edge shading, rack ears, the meter recess, knob scales with lamp
 * sockets, switch legends and the nameplate are then painted over it in that order. All painting
 * goes through one transform in design units, so PanelLayout's constants and control lists place
 * everything at any output size, and later layers cover earlier ones.
 */
#include "FrontPlatePainter.h"

#include "BrushedMetal.h"
#include "PanelLayout.h"

namespace
{
using namespace PanelLayout;

const auto printColour = juce::Colour (0xffece6da);
const auto accentColour = juce::Colour (0xffff8a1c);

// Rack ears, in design units.
constexpr float earWidth = 120.0f;

// Angle 0 points straight up and positive angles turn clockwise on screen, because y grows
// downwards. Radius 10 at angle 0 gives (cx, cy - 10); at a quarter turn it gives (cx + 10, cy).
juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
{
    return { centre.x + std::sin (angle) * radius, centre.y - std::cos (angle) * radius };
}

void paintScrew (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    const auto head = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // A drop shadow shifted 1 right and 2 down, then a head lit from the top left.
    g.fillEllipse (head.translated (1.0f, 2.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xffc8c8cc), head.getTopLeft(),
                                             juce::Colour (0xff48484c), head.getBottomRight(), false));
    g.fillEllipse (head);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (head, 0.8f);

    // Cross recess.
    g.setColour (juce::Colour (0xff1e1e20));
    // Each cross arm reaches 55 % of the radius, so the cross stays inside the head.
    g.drawLine ({ centre.translated (-radius * 0.55f, 0), centre.translated (radius * 0.55f, 0) }, 2.0f);
    g.drawLine ({ centre.translated (0, -radius * 0.55f), centre.translated (0, radius * 0.55f) }, 2.0f);
}

void paintRackEar (juce::Graphics& g, float left)
{
    const float right = left + earWidth;
    const float top = plateTop;
    // The same lower edge as paintEdges, so the ears and the plate end together.
    const float bottom = (float)designHeight / plateVerticalScale + plateTop;

    // The seam between ear and panel: a dark groove with a lit edge.
    const float seamX = left < 1.0f ? right : left;
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.fillRect (juce::Rectangle<float> (seamX - 1.5f, top, 3.0f, bottom - top));
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.fillRect (juce::Rectangle<float> (seamX + 1.5f, top, 1.0f, bottom - top));

    // Mounting slots with their screws.
    const float centreX = (left + right) * 0.5f;

    for (float y : { 118.0f, 392.0f })
    {
        const auto slot = juce::Rectangle<float> (58.0f, 26.0f).withCentre ({ centreX, y });
        g.setColour (juce::Colour (0xff050506));
        g.fillRoundedRectangle (slot, 13.0f);
        g.setColour (juce::Colours::white.withAlpha (0.15f));
        g.drawRoundedRectangle (slot.translated (0.0f, 1.0f), 13.0f, 1.0f);
        // The screw sits 8 units left of the slot's centre.
        paintScrew (g, { centreX - 8.0f, y }, 11.0f);
    }
}

void paintKnobScale (juce::Graphics& g, const PlacedControl& knob, const PanelTypefaces& typefaces)
{
    const juce::Point<float> centre (knob.bounds.centreX(), knob.bounds.centreY());
    const float sweep = juce::degreesToRadians (knobSweepDegrees);
    constexpr float outer = knobScaleRadius;

    // Ticks at 0 to 10 and half steps between.
    for (int step = 0; step <= 20; ++step)
    {
        const bool major = step % 2 == 0;
        // Step 0 lies at -sweep/2, step 10 straight up and step 20 at +sweep/2; the even steps are
        // the major ticks 0 to 10.
        const float angle = -sweep * 0.5f + sweep * (float)step / 20.0f;
        // Major ticks are 11 units long and minor ones 6, and all end on the scale radius.
        const float inner = major ? outer - 11.0f : outer - 6.0f;
        g.setColour (printColour.withAlpha (major ? 0.95f : 0.7f));
        g.drawLine ({ polar (centre, inner, angle), polar (centre, outer, angle) }, major ? 2.2f : 1.3f);
    }

    g.setFont (typefaces.font (14.0f, true));
    g.setColour (printColour.withAlpha (0.85f));

    for (auto [text, side] : { std::pair{ "0", -1.0f }, std::pair{ "10", 1.0f } })
    {
        // The end labels sit 12 units outside the ticks, at the two ends of the sweep.
        const auto at = polar (centre, outer + 12.0f, side * sweep * 0.5f);
        g.drawText (text, juce::Rectangle<float> (30.0f, 16.0f).withCentre (at),
                    juce::Justification::centred);
    }

    const auto name = nameBoxOf (knob);
    g.setColour (printColour);
    g.setFont (typefaces.font (17.0f, true, 0.12f));
    g.drawText (juce::String (knob.name).toUpperCase(),
                juce::Rectangle<float> ((float)name.x, (float)name.y, (float)name.width, (float)name.height),
                juce::Justification::centred);
}

/** The socket of a knob's override lamp, in the knob widget's corner, with a
    short printed lead towards the knob it belongs to. */
void paintLampSocket (juce::Graphics& g, const PlacedControl& knob)
{
    const auto lamp = lampOf (knob);
    const juce::Point<float> centre (lamp.centreX(), lamp.centreY());
    const juce::Point<float> knobCentre (knob.bounds.centreX(), knob.bounds.centreY());
    // A unit vector from the lamp towards the knob. The lead runs from 10 to 22 units along it, so
    // it starts just outside the socket, whose radius is 7.5.
    const auto towardsKnob = (knobCentre - centre) / centre.getDistanceFrom (knobCentre);

    g.setColour (printColour.withAlpha (0.7f));
    g.drawLine ({ centre + towardsKnob * 10.0f, centre + towardsKnob * 22.0f }, 1.6f);

    const auto socket = juce::Rectangle<float> (15.0f, 15.0f).withCentre (centre);
    g.setColour (printColour.withAlpha (0.7f));
    // Layers from the outside in: printed rim, a faint highlight shifted down, a dark well, then a
    // dim lamp face.
    g.drawEllipse (socket.reduced (0.5f), 1.2f);
    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.fillEllipse (socket.reduced (1.5f).translated (0.0f, 0.8f));
    g.setColour (juce::Colour (0xff0a0a0b));
    g.fillEllipse (socket.reduced (2.0f));
    g.setColour (juce::Colour (0xff3a1a0c));
    g.fillEllipse (socket.reduced (4.5f));
}

void paintSwitchLegend (juce::Graphics& g, const PlacedControl& control, const PanelTypefaces& typefaces)
{
    const juce::Point<float> centre (control.bounds.centreX(), control.bounds.centreY());

    // A recessed ring the switch's bezel sits in.
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillEllipse (juce::Rectangle<float> (82.0f, 82.0f).withCentre (centre.translated (0.0f, 1.0f)));

    g.setColour (printColour);
    g.setFont (typefaces.font (15.0f, true, 0.12f));
    // The legend sits 54 units below the switch centre.
    g.drawText (juce::String (control.name).toUpperCase(),
                juce::Rectangle<float> (120.0f, 18.0f).withCentre (centre.translated (0.0f, 54.0f)),
                juce::Justification::centred);
}

void paintMeterRecess (juce::Graphics& g)
{
    // A shadow around where the meter's bezel sits.
    const juce::Rectangle<float> frame ((float)meterFrame.x, (float)meterFrame.y, (float)meterFrame.width,
                                        (float)meterFrame.height);

    // Eight layers at 6 % alpha each shrink from 8 units outside the frame to 1. They overlap, so
    // the shadow is darkest next to the frame, where all eight stack; the (2, 4) offset pushes it
    // down and to the right.
    for (int i = 0; i < 8; ++i)
    {
        g.setColour (juce::Colours::black.withAlpha (0.06f));
        g.fillRoundedRectangle (frame.expanded (8.0f - (float)i).translated (2.0f, 4.0f), 14.0f);
    }
}

void paintNameplate (juce::Graphics& g, const PanelTypefaces& typefaces)
{
    // The nameplate spans the gap between the meter frame and the right ear, with 30 units of
    // margin on each side.
    const float left = (float)(meterFrame.x + meterFrame.width) + 30.0f;
    const float right = (float)designWidth - earWidth - 30.0f;
    const auto area = juce::Rectangle<float> (left, 150.0f, right - left, 230.0f);

    g.setColour (printColour);
    g.setFont (typefaces.font (62.0f, true, 0.1f));
    // Vertical positions are fixed design units: the title, a 3-unit accent rule centred at 272,
    // then the subtitle and the maker line.
    g.drawText ("ORVEL", area.withTop (170.0f).withHeight (90.0f), juce::Justification::centred);

    g.setColour (accentColour);
    g.fillRect (
        juce::Rectangle<float> (area.getWidth() * 0.7f, 3.0f).withCentre ({ area.getCentreX(), 272.0f }));

    g.setColour (printColour.withAlpha (0.85f));
    g.setFont (typefaces.font (13.0f, false, 0.25f));
    g.drawText (juce::String (juce::CharPointer_UTF8 ("COMPRESSOR \xc2\xb7 EQUALISER")),
                area.withTop (284.0f).withHeight (24.0f), juce::Justification::centred);

    g.setColour (printColour.withAlpha (0.55f));
    g.setFont (typefaces.font (14.0f, true, 0.4f));
    g.drawText ("BRANNOW AUDIO", area.withTop (400.0f).withHeight (20.0f), juce::Justification::centred);
}

void paintEdges (juce::Graphics& g)
{
    const float bottom = (float)designHeight / plateVerticalScale + plateTop;
    const juce::Rectangle<float> plate (0.0f, plateTop, (float)designWidth, bottom - plateTop);

    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.18f), { 0.0f, plateTop },
                                             juce::Colours::white.withAlpha (0.0f),
                                             { 0.0f, plateTop + 10.0f }, false));
    // A 10-unit highlight fading downwards from the plate's top edge.
    g.fillRect (plate.withHeight (10.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.0f), { 0.0f, bottom - 14.0f },
                                             juce::Colours::black.withAlpha (0.5f), { 0.0f, bottom }, false));
    // The bottom 14 units darken towards half-opaque black at the plate's lower edge.
    g.fillRect (plate.withTop (bottom - 14.0f));
}
} // namespace

juce::Image FrontPlatePainter::render (const PanelTypefaces& typefaces)
{
    return render (typefaces, designWidth, designHeight);
}

juce::Image FrontPlatePainter::render (const PanelTypefaces& typefaces, int width, int height)
{
    // The metal is always made at design size with seed 1, so every output size shares the same
    // grain.
    juce::Image metal (juce::Image::ARGB, designWidth, designHeight, true);
    BrushedMetal::fill (metal, metal.getBounds(), juce::Colour (0xff2c2d30), 0.3f, 1);

    // Copies of a juce::Image share their pixels, so at design size the print is painted straight
    // onto the metal image.
    auto image = metal;

    if (width != designWidth || height != designHeight)
    {
        // The plate covers every pixel. The grain is fine noise that no eye
        // follows pixel by pixel: repeating its pixels keeps its look, at a
        // fraction of a filter's cost on a picture this large.
        image = juce::Image (juce::Image::RGB, width, height, false);
        juce::Graphics stretch (image);
        stretch.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        stretch.drawImage (metal, image.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    juce::Graphics g (image);

    // From here on, design units: the panel draws the plate at (0, 50)
    // squeezed to 90 % of its height, so the print is stretched to match.
    g.addTransform (juce::AffineTransform::translation (0.0f, -plateTop)
                        .scaled (1.0f, 1.0f / plateVerticalScale)
                        .scaled ((float)width / (float)designWidth, (float)height / (float)designHeight));

    paintEdges (g);
    paintRackEar (g, 0.0f);
    paintRackEar (g, (float)designWidth - earWidth);
    paintMeterRecess (g);

    for (const auto& knob : knobs)
    {
        paintKnobScale (g, knob, typefaces);
        // The socket is painted after its knob's scale, so it covers any tick it overlaps.
        paintLampSocket (g, knob);
    }

    for (const auto& control : switches)
        paintSwitchLegend (g, control, typefaces);

    paintNameplate (g, typefaces);

    return image;
}
