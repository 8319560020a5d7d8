#include <gtest/gtest.h>

#include "core/PluginProcessor.h"
#include "editor/OrvelImageManager.h"
#include "editor/OrvelMeterScale.h"
#include "editor/SliderWithOverrideLED.h"
#include "StateIdentifiers.h"
#include "panel-art/PanelLayout.h"

// The drawn pictures must fit the widgets that show them: the plate's print
// sits where the processor's tables put the controls, each knob's lamp has a
// socket with no other knob's name beside it, the knob's frames turn from
// minimum to maximum, the switch caps leave their corners clear and the unlit
// one looks unlit, and the meter face's marks lie where the needle points.

namespace
{
juce::Point<int> inStripFrame (int frame, float screenX, float screenY)
{
    // A frame is drawn for the knob's 194 x 179 on-screen rectangle.
    return { juce::roundToInt (screenX * 250.0f / 194.0f),
             frame * 250 + juce::roundToInt (screenY * 250.0f / 179.0f) };
}

/** Brightness of the knob's position mark at a pointer angle, in one frame. */
float markBrightness (const juce::Image& strip, int frame, float angle)
{
    const float radius = 179.0f * 0.5f * 0.74f - 5.0f; // on the skirt, inside its rim
    const auto at =
        inStripFrame (frame, 97.0f + std::sin (angle) * radius, 89.5f - std::cos (angle) * radius);
    return strip.getPixelAt (at.x, at.y).getBrightness();
}

float averageBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    float sum = 0.0f;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            sum += image.getPixelAt (x, y).getPerceivedBrightness();

    return sum / (float)area.getWidth() / (float)area.getHeight();
}
} // namespace

// The print is drawn for the shared table of places; the editor places its
// controls by the processor's rows, which must be that table, row for row.
TEST (PanelArt, ProcessorRowsAreThePlacesThePrintIsDrawnFor)
{
    YAV::PluginProcessor processor;

    ASSERT_EQ (processor.knobLayouts.size(), (int)PanelLayout::knobs.size());
    ASSERT_EQ (processor.buttonLayouts.size(), (int)PanelLayout::switches.size());

    for (size_t i = 0; i < PanelLayout::knobs.size(); ++i)
    {
        const auto& drawn = PanelLayout::knobs[i];
        const auto* row = processor.knobLayouts[(int)i];
        EXPECT_EQ (row->parameterId.getParamID(), drawn.parameterId());
        EXPECT_EQ (row->name, drawn.name);
        EXPECT_EQ (
            juce::Rectangle<int> (row->x, row->y, row->width, row->height),
            juce::Rectangle<int> (drawn.bounds.x, drawn.bounds.y, drawn.bounds.width, drawn.bounds.height));
    }

    for (size_t i = 0; i < PanelLayout::switches.size(); ++i)
    {
        const auto& drawn = PanelLayout::switches[i];
        const auto* row = processor.buttonLayouts[(int)i];
        EXPECT_EQ (row->parameterId.getParamID(), drawn.parameterId());
        EXPECT_EQ (row->name, drawn.name);
        EXPECT_EQ (
            juce::Rectangle<int> (row->x, row->y, row->width, row->height),
            juce::Rectangle<int> (drawn.bounds.x, drawn.bounds.y, drawn.bounds.width, drawn.bounds.height));
    }
}

TEST (PanelArt, KnobFramesTurnClockwiseFromMinimumToMaximum)
{
    OrvelImageManager images;
    const auto& strip = *images.knobFilmStrip;
    const float end = juce::degreesToRadians (150.0f);

    // The mark is light where the pointer is and dark on the rest of the skirt.
    EXPECT_GT (markBrightness (strip, 0, -end), 0.8f);
    EXPECT_LT (markBrightness (strip, 0, end), 0.5f);

    EXPECT_GT (markBrightness (strip, 179, end), 0.8f);
    EXPECT_LT (markBrightness (strip, 179, -end), 0.5f);

    // Halfway through the strip the knob points almost straight up.
    const float middle = -end + 2.0f * end * 89.0f / 179.0f;
    EXPECT_GT (markBrightness (strip, 89, middle), 0.8f);
    EXPECT_LT (markBrightness (strip, 89, 0.3f), 0.5f);
}

TEST (PanelArt, KnobsAndSwitchesLeaveTheirCornersClear)
{
    OrvelImageManager images;

    for (int frame : { 0, 179 })
        for (auto corner : { inStripFrame (frame, 2, 2), inStripFrame (frame, 191, 176) })
            EXPECT_EQ (images.knobFilmStrip->getPixelAt (corner.x, corner.y).getAlpha(), 0) << frame;

    for (const auto* cap : { images.switchOffImage.get(), images.switchOnImage.get() })
    {
        for (auto [x, y] :
             { std::pair{ 0, 0 }, std::pair{ 235, 0 }, std::pair{ 0, 235 }, std::pair{ 235, 235 } })
            EXPECT_EQ (cap->getPixelAt (x, y).getAlpha(), 0);

        EXPECT_EQ (cap->getPixelAt (118, 118).getAlpha(), 255);
    }
}

TEST (PanelArt, UnlitSwitchCapIsDarkAndWithoutGlowBesideTheLitOne)
{
    OrvelImageManager images;
    const auto& off = *images.switchOffImage;
    const auto& on = *images.switchOnImage;
    const auto lens = juce::Rectangle<int> (80, 80, 76, 76);

    EXPECT_LT (averageBrightness (off, lens), 0.5f * averageBrightness (on, lens));

    // No light in the unlit lens: even its highlight stays dim, while the lit
    // one glows at its centre.
    float brightestOff = 0.0f;

    for (int y = lens.getY(); y < lens.getBottom(); ++y)
        for (int x = lens.getX(); x < lens.getRight(); ++x)
            brightestOff = juce::jmax (brightestOff, off.getPixelAt (x, y).getPerceivedBrightness());

    EXPECT_LT (brightestOff, 0.6f);
    EXPECT_GT (on.getPixelAt (118, 116).getPerceivedBrightness(), 0.8f);

    // Both are the same amber lens: more red than green, more green than blue.
    for (const auto* image : { &off, &on })
    {
        const auto centre = image->getPixelAt (118, 130);
        EXPECT_GT (centre.getRed(), centre.getGreen() + 20);
        EXPECT_GT (centre.getGreen(), centre.getBlue());
    }
}

TEST (PanelArt, EachLampHasASocketAndNoOtherKnobsNameBesideIt)
{
    OrvelImageManager images;
    const auto& plate = *images.getBackgroundImage();

    // The panel draws the plate at (0, 50), squeezed to 90 % of its height.
    const auto onPlate = [&plate] (float x, float y)
    {
        return plate.getPixelAt (juce::roundToInt (x), juce::roundToInt ((y - PanelLayout::plateTop) /
                                                                         PanelLayout::plateVerticalScale));
    };

    for (const auto& knob : PanelLayout::knobs)
    {
        SCOPED_TRACE (knob.name);

        // Where the knob widget shows its lit lamp.
        juce::ValueTree param ("PARAM");
        juce::ValueTree flag (StateIdentifiers::MANUAL_OVERRIDE);
        flag.setProperty (StateIdentifiers::MANUAL_OVERRIDE, false, nullptr);
        param.appendChild (flag, nullptr);
        YAV::SliderWithOverrideLED widget (param);
        widget.setBounds (knob.bounds.x, knob.bounds.y, knob.bounds.width, knob.bounds.height);
        flag.setProperty (StateIdentifiers::MANUAL_OVERRIDE, true, nullptr);
        ASSERT_TRUE (widget.getOverrideLED().isVisible());

        const auto lamp = PanelLayout::lampOf (knob);
        EXPECT_EQ (juce::Rectangle<int> (lamp.x, lamp.y, lamp.width, lamp.height),
                   widget.getOverrideLED().getBounds() + widget.getPosition());

        // A dark hole with a printed rim around it, on the plate's grey metal.
        EXPECT_LT (onPlate (lamp.centreX(), lamp.centreY()).getPerceivedBrightness(), 0.2f);
        float brightestRim = 0.0f;

        for (int step = 0; step < 16; ++step)
        {
            const auto angle = juce::MathConstants<float>::twoPi * (float)step / 16.0f;
            brightestRim = juce::jmax (brightestRim, onPlate (lamp.centreX() + 7.0f * std::sin (angle),
                                                              lamp.centreY() + 7.0f * std::cos (angle))
                                                         .getPerceivedBrightness());
        }

        EXPECT_GT (brightestRim, 0.5f);

        // No name comes within a lamp's width of it.
        const juce::Rectangle<int> lampArea (lamp.x, lamp.y, lamp.width, lamp.height);

        for (const auto& other : PanelLayout::knobs)
        {
            const auto name = PanelLayout::nameBoxOf (other);
            const juce::Rectangle<int> nameArea (name.x, name.y, name.width, name.height);
            EXPECT_FALSE (nameArea.expanded (PanelLayout::lampSize).intersects (lampArea)) << other.name;
        }

        // The name is printed where the layout says it is: light print inside its box.
        const auto name = PanelLayout::nameBoxOf (knob);
        float brightestName = 0.0f;

        for (int x = name.x; x < name.x + name.width; x += 2)
            brightestName =
                juce::jmax (brightestName, onPlate ((float)x, name.centreY()).getPerceivedBrightness());

        EXPECT_GT (brightestName, 0.7f);
    }
}

TEST (PanelArt, MeterFaceMarksLieWhereTheNeedlePoints)
{
    OrvelImageManager images;
    const auto& face = *images.getMeterImage (0);

    const auto pixelOnFace = [&face] (float level, float distance)
    {
        using namespace PanelLayout;
        const float angle = YAV::OrvelMeterScale::levelToAngle (level);
        const float x = needlePivotX + std::sin (angle) * distance;
        const float y = needlePivotY - std::cos (angle) * distance;
        const float scaleX = (float)meterFrameSize / (float)meterFrame.width;
        const float scaleY = (float)meterFrameSize / (float)meterFrame.height;
        return face.getPixelAt (juce::roundToInt ((x - (float)meterFrame.x) * scaleX),
                                juce::roundToInt ((y - (float)meterFrame.y) * scaleY));
    };

    // The long ticks at 0, 5 and 10 of the printed scale, just inside its arc.
    const float tick = PanelLayout::needleLength - 9.0f;

    for (float printed : { 0.0f, 5.0f, 10.0f })
    {
        const float level = YAV::OrvelMeterScale::levelForScaleValue (printed);
        EXPECT_GT (pixelOnFace (level, tick).getBrightness(), 0.6f) << printed;

        // Half a unit beside a tick there is only the dark face.
        EXPECT_LT (
            pixelOnFace (YAV::OrvelMeterScale::levelForScaleValue (printed + 0.5f), tick).getBrightness(),
            0.4f)
            << printed;
    }
}
