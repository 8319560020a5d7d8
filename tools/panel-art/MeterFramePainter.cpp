/*
 * Paints the compression meter's frame in the panel's design units, stretched to the picture's
 * pixels. The arc, ticks and numbers are placed with OrvelMeterScale's own level-to-angle mapping,
 * around a pivot taken from the needle component's bounds, so they sit where the needle points.
 * The bezel, the face with its scale, the pivot cover and last the window's black border are
 * painted in that order, each over the one before.
 */
#include "MeterFramePainter.h"

#include "PanelLayout.h"
#include "editor/OrvelMeterScale.h"

namespace
{
using namespace PanelLayout;

// The pivot lies below the needle component, 1.3 of its height down from its top.
const juce::Point<float> pivot (needlePivotX, needlePivotY);

// Goes from scale value to level, from level to the needle's angle, then to a point radius units
// from the pivot, with 0 up and positive angles clockwise.
juce::Point<float> onScale (float scaleValue, float radius)
{
    const float angle =
        YAV::OrvelMeterScale::levelToAngle (YAV::OrvelMeterScale::levelForScaleValue (scaleValue));
    return { pivot.x + std::sin (angle) * radius, pivot.y - std::cos (angle) * radius };
}

// Inset 22 units from the frame's left, top and right, with a fixed height of 226 units whatever
// the frame's height.
juce::Rectangle<float> windowArea()
{
    return { (float)meterFrame.x + 22.0f, (float)meterFrame.y + 22.0f, (float)meterFrame.width - 44.0f,
             226.0f };
}

void paintBezel (juce::Graphics& g, juce::Rectangle<float> frame)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2e2e32), frame.getTopLeft(),
                                             juce::Colour (0xff0c0c0d), frame.getBottomRight(), false));
    g.fillRoundedRectangle (frame, 12.0f);

    g.setColour (juce::Colours::white.withAlpha (0.18f));
    g.drawRoundedRectangle (frame.reduced (1.0f), 12.0f, 1.0f);
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (frame.reduced (0.3f), 12.0f, 0.6f);

    // Four screws.
    for (auto corner :
         { frame.getTopLeft().translated (11, 11), frame.getTopRight().translated (-11, 11),
           frame.getBottomLeft().translated (11, -11), frame.getBottomRight().translated (-11, -11) })
    {
        // The screw heads are 9 units wide, centred 11 units in from each corner, each with a
        // slanted slot through its centre.
        const auto head = juce::Rectangle<float> (9.0f, 9.0f).withCentre (corner);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff9a9aa0), head.getTopLeft(),
                                                 juce::Colour (0xff303034), head.getBottomRight(), false));
        g.fillEllipse (head);
        g.setColour (juce::Colour (0xff151517));
        g.drawLine ({ head.getCentre().translated (-3.0f, -1.6f), head.getCentre().translated (3.0f, 1.6f) },
                    1.2f);
    }
}

void paintFace (juce::Graphics& g, juce::Rectangle<float> window, const PanelTypefaces& typefaces)
{
    // A warm backlight behind a dark face.
    juce::ColourGradient light (juce::Colour (0xff4a3118), pivot.translated (0.0f, -needleLength * 0.7f),
                                juce::Colour (0xff0d0a07), window.getTopLeft(), true);
    // The gradient is radial, brightest above the pivot at 0.7 of the needle's length and near
    // black at the window's top left.
    g.setGradientFill (light);
    g.fillRoundedRectangle (window, 5.0f);

    const auto print = juce::Colour (0xfff1e3c4);
    const auto hot = juce::Colour (0xffff6a1a);

    // The scale's arc, its last quarter in warning orange.
    const float arcRadius = needleLength - 3.0f;

    // 400 segments of 0.05 scale units let the arc follow the scale mapping's uneven spacing.
    // Segments from 15 to 20 are orange and thicker.
    for (float s = 0.0f; s < 20.0f; s += 0.05f)
    {
        g.setColour (s >= 15.0f ? hot : print);
        g.drawLine ({ onScale (s, arcRadius), onScale (s + 0.05f, arcRadius) }, s >= 15.0f ? 3.0f : 1.1f);
    }

    // Ticks at every unit, longer at every fifth, numbered.
    for (int value = 0; value <= 20; ++value)
    {
        const bool major = value % 5 == 0;
        const float inner = arcRadius - (major ? 10.0f : 6.0f);
        // The orange rule differs for each mark: arc segments from 15 up, ticks only above 15 (16
        // to 20), and numbers only at 20.
        g.setColour (value > 15 ? hot : print);
        g.drawLine ({ onScale ((float)value, inner), onScale ((float)value, arcRadius) },
                    major ? 1.8f : 1.0f);

        if (major)
        {
            // The numbers are centred 11 units outside the arc.
            const auto centre = onScale ((float)value, arcRadius + 11.0f);
            g.setColour (value == 20 ? hot : print);
            g.setFont (typefaces.font (11.0f, true));
            g.drawText (juce::String (value), juce::Rectangle<float> (30.0f, 14.0f).withCentre (centre),
                        juce::Justification::centred);
        }
    }

    g.setColour (print.withAlpha (0.85f));
    g.setFont (typefaces.font (9.0f, true, 0.25f));
    g.drawText ("COMPRESSION",
                juce::Rectangle<float> (120.0f, 12.0f).withCentre (pivot.translated (0.0f, -45.0f)),
                juce::Justification::centred);

    // Glass: a faint diagonal reflection.
    juce::ColourGradient glare (juce::Colours::white.withAlpha (0.07f), window.getTopLeft(),
                                juce::Colours::white.withAlpha (0.0f), window.getCentre(), false);
    g.setGradientFill (glare);
    g.fillRoundedRectangle (window, 5.0f);
}

void paintPivotCover (juce::Graphics& g, juce::Rectangle<float> window, const PanelTypefaces& typefaces)
{
    // Everything below the needle component is the needle's hidden root: the
    // cover's top edge follows an arc just under the component's bottom.
    const float coverTop = (float)(meterNeedle.y + meterNeedle.height) + 2.0f;
    juce::Path cover;
    // The arc's centre is 60 units below the pivot, and its vertical radius reaches exactly up to
    // coverTop. It runs from -pi/2 to pi/2, the upper half, and closing it joins its ends along y
    // = pivot + 60.
    cover.addCentredArc (pivot.x, pivot.y + 60.0f, window.getWidth() * 0.62f, pivot.y + 60.0f - coverTop,
                         0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, true);
    cover.closeSubPath();
    // The rectangle starts one unit above that join, so no seam shows, and ends 9 units past the
    // window's bottom, where the clip trims it.
    cover.addRectangle (window.getX(), pivot.y + 59.0f, window.getWidth(),
                        window.getBottom() - pivot.y - 50.0f);

    const juce::Graphics::ScopedSaveState saved (g);
    // Clipping first to the whole-pixel rectangle and then to the rounded outline keeps the cover
    // inside the window's rounded lower corners.
    g.reduceClipRegion (window.toNearestInt());

    juce::Path clipWindow;
    clipWindow.addRoundedRectangle (window, 5.0f);
    g.reduceClipRegion (clipWindow);

    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // A translucent copy 2 units higher, filled first, shades the cover's top edge.
    g.fillPath (cover, juce::AffineTransform::translation (0.0f, -2.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff2c2c30), { pivot.x, coverTop },
                                             juce::Colour (0xff0a0a0b), { pivot.x, window.getBottom() },
                                             false));
    g.fillPath (cover);
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.strokePath (cover, juce::PathStrokeType (0.8f));

    g.setColour (juce::Colour (0xffd9cdb4));
    g.setFont (typefaces.font (15.0f, true, 0.3f));
    g.drawText ("ORVEL",
                juce::Rectangle<float> (120.0f, 18.0f).withCentre ({ pivot.x, window.getBottom() - 26.0f }),
                juce::Justification::centred);
}
} // namespace

juce::Image MeterFramePainter::render (const PanelTypefaces& typefaces)
{
    // The square picture, meterFrameSize pixels a side.
    return render (typefaces, meterFrameSize, meterFrameSize);
}

juce::Image MeterFramePainter::render (const PanelTypefaces& typefaces, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    // Drawn in design units over the frame's rectangle, stretched to the
    // picture as the panel stretches it back.
    g.addTransform (
        juce::AffineTransform::translation ((float)-meterFrame.x, (float)-meterFrame.y)
            .scaled ((float)width / (float)meterFrame.width, (float)height / (float)meterFrame.height));

    // The transform translates before it scales, so the frame's top-left maps to pixel (0, 0) and
    // its bottom-right to (width, height).
    const juce::Rectangle<float> frame ((float)meterFrame.x, (float)meterFrame.y, (float)meterFrame.width,
                                        (float)meterFrame.height);
    const auto window = windowArea();

    paintBezel (g, frame);
    paintFace (g, window, typefaces);
    paintPivotCover (g, window, typefaces);

    g.setColour (juce::Colours::black);
    // Drawn last and one unit outside the window, the border covers the edges of the face and the
    // cover.
    g.drawRoundedRectangle (window.expanded (1.0f), 6.0f, 2.0f);

    return image;
}
