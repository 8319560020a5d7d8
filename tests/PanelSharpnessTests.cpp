#include <gtest/gtest.h>

#include "editor/BackgroundImage.h"
#include "editor/OrvelImageManager.h"
#include "editor/PaintedPicture.h"
#include "editor/ScaledFrames.h"
#include "editor/StretchedPicture.h"
#include "panel-art/PanelLayout.h"
#include "support/MessageLoop.h"
#include "support/PanelKnob.h"

#include <algorithm>
#include <functional>
#include <vector>

// Above the design scale the panel's print and the knobs' marks must stay as
// sharp as in the design-size pictures: an edge is measured as the pixels it
// takes to pass from 10 % to 90 % of the way from the background to the
// mark, along a row running from the background into the mark.

namespace
{
/** Brightness along row y from x = from to x = to (either way round). */
std::vector<float> rowOf (const juce::Image& image, int y, int from, int to)
{
    std::vector<float> values;
    const int step = to >= from ? 1 : -1;

    for (int x = from; x != to + step; x += step)
        values.push_back (image.getPixelAt (x, y).getPerceivedBrightness());

    return values;
}

/** Pixels between 10 % and 90 % of the way from the background (the row's
    first pixels) to the mark (the pixel that differs from it most), up to
    that pixel. */
int edgeWidth (const std::vector<float>& values)
{
    const float background = (values[0] + values[1] + values[2]) / 3.0f;
    const auto mark = std::max_element (values.begin(), values.end(),
                                        [background] (float a, float b)
                                        { return std::abs (a - background) < std::abs (b - background); });
    const float span = *mark - background;
    int width = 0;

    for (auto value = values.begin(); value != mark; ++value)
    {
        const float way = (*value - background) / span;

        if (way > 0.1f && way < 0.9f)
            ++width;
    }

    return width;
}

/** An edge to measure: where its row runs in a picture at the design scale,
    and what draws it at a scale. */
struct Edge
{
    const char* name;
    std::function<juce::Image (float scale)> draw;
    std::function<juce::Image()> stretchedTwice; // the design-size picture resampled to twice its size
    int y, from, to;                             // at the design scale
};

/** The front plate as the panel shows it, at the picture's own size, once
    its copy for the scale is painted (after the first paint). */
juce::Image drawPlate (OrvelImageManager& images, float scale)
{
    YAV::BackgroundImage plate (images.getBackgroundImage());
    plate.setSize (PanelLayout::designWidth, PanelLayout::designHeight);
    const auto& picture = *images.getBackgroundImage();
    const auto width = juce::roundToInt ((float)PanelLayout::designWidth * scale);
    const auto height = juce::roundToInt ((float)PanelLayout::designHeight * scale);

    auto shot = plate.createComponentSnapshot (plate.getLocalBounds(), true, scale);

    if (scale != 1.0f && !PaintedPicture::isPaintedAt (picture, picture.getBounds(), width, height))
    {
        TestSupport::runMessageLoopUntil (
            [&] { return PaintedPicture::isPaintedAt (picture, picture.getBounds(), width, height); }, 10000);
        shot = plate.createComponentSnapshot (plate.getLocalBounds(), true, scale);
    }

    return shot;
}

/** A plate pixel's row for a design unit's height (the plate is squeezed to
    90 % of its height below its top). */
int plateRowOf (float designY)
{
    return (int)((designY - (float)PanelLayout::plateTop) / PanelLayout::plateVerticalScale);
}
} // namespace

TEST (PanelSharpness, AtTwiceTheSizeEdgesAreAsSharpAsAtTheDesignSize)
{
    OrvelImageManager images;
    LookAndFeelSlider lookAndFeel;
    lookAndFeel.setKnobImage (*images.knobFilmStrip);
    TestSupport::PanelKnob knob (lookAndFeel);

    // The first knob's scale mark at 5, straight up from its centre; the
    // knob's pointer at mid travel, dark on the bright cap, 30 units above
    // the knob's centre.
    const auto& scaled = PanelLayout::knobs[0].bounds;
    const int markX = (int)scaled.centreX();
    const int middleFrame = LookAndFeelSlider::frameForValue (127.5, 0.0, 255.0, PanelLayout::knobFrameCount);

    const Edge edges[] = {
        { "the plate's scale mark", [&] (float scale) { return drawPlate (images, scale); },
          [&]
          {
              return StretchedPicture::copyAtSize (*images.getBackgroundImage(), PanelLayout::designWidth * 2,
                                                   PanelLayout::designHeight * 2);
          },
          plateRowOf (scaled.centreY() - PanelLayout::knobScaleRadius + 5.5f), markX - 12, markX },
        { "the knob's pointer", [&] (float scale) { return knob.render (127.5, scale); },
          [&]
          {
              constexpr int size = PanelLayout::knobFrameSize;
              return ScaledFrames::frameAtSize (*images.knobFilmStrip, { 0, middleFrame * size, size, size },
                                                194 * 2, 179 * 2);
          },
          89 - 30, 97 - 14, 97 },
    };

    for (const auto& edge : edges)
    {
        SCOPED_TRACE (edge.name);
        const auto atDesignScale = edgeWidth (rowOf (edge.draw (1.0f), edge.y, edge.from, edge.to));
        const auto shot = edge.draw (2.0f);
        const auto atTwice = edgeWidth (rowOf (shot, edge.y * 2, edge.from * 2, edge.to * 2));
        const auto stretched =
            edgeWidth (rowOf (edge.stretchedTwice(), edge.y * 2, edge.from * 2, edge.to * 2));

        // An edge lying across a pixel shades that one pixel, at any scale.
        EXPECT_LE (atDesignScale, 1);
        EXPECT_LE (atTwice, 1);

        // What the measure tells apart: the design-size picture stretched.
        EXPECT_GT (stretched, atTwice);
    }
}

TEST (PanelSharpness, EveryEditorSharesThePaintedPlateAndOnlyTheSizesUsedLastAreKept)
{
    OrvelImageManager first, second;
    const auto& picture = *first.getBackgroundImage();
    ASSERT_TRUE (PaintedPicture::isMarked (picture));

    const auto bytesAt = [] (float scale)
    {
        return (size_t)juce::roundToInt ((float)PanelLayout::designWidth * scale) *
               (size_t)juce::roundToInt ((float)PanelLayout::designHeight * scale) * 3;
    };

    drawPlate (first, 2.0f);
    const auto kept = PaintedPicture::bytesKept (picture);
    drawPlate (second, 2.0f);
    EXPECT_EQ (PaintedPicture::bytesKept (picture), kept);
    EXPECT_EQ (
        PaintedPicture::atSize (picture, picture.getBounds(), 4930, 900).getPixelData(),
        PaintedPicture::atSize (*second.getBackgroundImage(), picture.getBounds(), 4930, 900).getPixelData());

    // A window resized through other scales keeps the last two.
    drawPlate (first, 1.6f);
    drawPlate (second, 1.2f);
    EXPECT_EQ (PaintedPicture::bytesKept (picture), bytesAt (1.6f) + bytesAt (1.2f));
    EXPECT_LE (PaintedPicture::bytesKept (picture), PaintedPicture::byteBudget);
}

TEST (PanelSharpness, AtTheDesignScaleThePicturesShowAsTheyAre)
{
    OrvelImageManager images;
    const auto& picture = *images.getBackgroundImage();
    const auto keptBefore = PaintedPicture::bytesKept (picture);

    const auto shot = drawPlate (images, 1.0f);
    EXPECT_EQ (PaintedPicture::bytesKept (picture), keptBefore);

    for (int y = 0; y < picture.getHeight(); y += 7)
        for (int x = 0; x < picture.getWidth(); x += 5)
            ASSERT_EQ (shot.getPixelAt (x, y).getARGB(), picture.getPixelAt (x, y).getARGB())
                << x << ", " << y;
}

TEST (PanelSharpness, EveryPanelPictureIsPaintedForItsSizeAtAFractionalScale)
{
    OrvelImageManager images;
    const juce::Image* pictures[] = { images.getBackgroundImage(), images.getMeterImage (0),
                                      images.switchOffImage.get(), images.switchOnImage.get(),
                                      images.knobFilmStrip.get() };

    for (const auto* picture : pictures)
    {
        ASSERT_TRUE (PaintedPicture::isMarked (*picture));
        const auto frame =
            picture->getBounds().withHeight (juce::jmin (picture->getWidth(), picture->getHeight()));
        const auto copy = PaintedPicture::atSize (*picture, frame, 301, 277);

        ASSERT_TRUE (copy.isValid());
        EXPECT_EQ (copy.getBounds(), juce::Rectangle<int> (301, 277));
        EXPECT_EQ (copy.hasAlphaChannel(), picture->hasAlphaChannel());
    }

    EXPECT_FALSE (PaintedPicture::atSize (*images.knobFilmStrip, { 0, 0, 250, 250 }, 0, 10).isValid());
    EXPECT_FALSE (
        PaintedPicture::atSize (juce::Image (juce::Image::ARGB, 4, 4, true), { 4, 4 }, 8, 8).isValid());
}

TEST (PanelSharpness, APlateFirstShowsStretchedAndIsPaintedAfterItsFirstPaintAtItsLastSize)
{
    OrvelImageManager images;
    const auto& picture = *images.getBackgroundImage();
    YAV::BackgroundImage plate (&picture);

    // Sizes no other test paints: the first paint finds no copy and draws
    // the picture stretched.
    plate.setSize (1001, 200);
    const auto firstShot = plate.createComponentSnapshot (plate.getLocalBounds(), true, 3.0f);
    EXPECT_FALSE (PaintedPicture::isPaintedAt (picture, picture.getBounds(), 3003, 600));
    EXPECT_EQ (firstShot.getPixelAt (1500, 300).getAlpha(), 255);

    // Resized before the copy is painted: only the size shown last is.
    plate.setSize (1002, 200);
    plate.createComponentSnapshot (plate.getLocalBounds(), true, 3.0f);

    ASSERT_TRUE (TestSupport::runMessageLoopUntil (
        [&] { return PaintedPicture::isPaintedAt (picture, picture.getBounds(), 3006, 600); }, 10000));
    TestSupport::runMessageLoopFor (100);
    EXPECT_FALSE (PaintedPicture::isPaintedAt (picture, picture.getBounds(), 3003, 600));
}
