#include <gtest/gtest.h>

#include "editor/BackgroundImage.h"
#include "editor/OrvelImageManager.h"

#include <BinaryData.h>

namespace
{
/** Reaches the manager's loader, to feed it data that is not a picture. */
struct LoaderProbe : public OrvelImageManager
{
    using ImageManager::loadImage;
};

/** Equal but for the slight edge fade of resampling. */
::testing::AssertionResult nearlyEqual (juce::Colour actual, juce::Colour expected)
{
    const auto close = [] (int a, int b) { return std::abs (a - b) <= 4; };

    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen()) &&
        close (actual.getBlue(), expected.getBlue()) && close (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

/** Top half red, bottom half blue. */
juce::Image twoBands (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, width, height / 2);
    g.setColour (juce::Colours::blue);
    g.fillRect (0, height / 2, width, height - height / 2);
    return image;
}
} // namespace

TEST (ImageManager, LoadsEveryPanelPictureAtItsSize)
{
    OrvelImageManager images;

    struct Case
    {
        const char* name;
        const juce::Image* image;
        int width, height;
    };

    const Case cases[] = {
        { "front plate", images.getBackgroundImage(), 2465, 450 },
        { "knob strip", images.knobFilmStrip.get(), 250, 45000 },
        { "switch off", images.switchOffImage.get(), 236, 236 },
        { "switch on", images.switchOnImage.get(), 236, 236 },
        { "meter frame", images.getMeterImage (0), 709, 709 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_NE (c.image, nullptr);
        EXPECT_TRUE (c.image->isValid());
        EXPECT_EQ (c.image->getWidth(), c.width);
        EXPECT_EQ (c.image->getHeight(), c.height);
    }
}

TEST (ImageManager, TheOneMeterPictureAnswersEveryIndexAndThereIsNoMask)
{
    OrvelImageManager images;

    EXPECT_EQ (images.getNumMeterImages(), 1);
    EXPECT_EQ (images.getMeterImage (5), images.getMeterImage (0));
    EXPECT_EQ (images.getMeterImage (-1), images.getMeterImage (0));
    EXPECT_EQ (images.getMaskImage(), nullptr);
}

TEST (ImageManager, SecondManagerSharesTheDecodedPixels)
{
    OrvelImageManager first;
    OrvelImageManager second;

    EXPECT_EQ (first.knobFilmStrip->getPixelData(), second.knobFilmStrip->getPixelData());
    EXPECT_EQ (first.switchOffImage->getPixelData(), second.switchOffImage->getPixelData());
    EXPECT_EQ (first.switchOnImage->getPixelData(), second.switchOnImage->getPixelData());
    EXPECT_EQ (first.getBackgroundImage()->getPixelData(), second.getBackgroundImage()->getPixelData());
    EXPECT_EQ (first.getMeterImage (0)->getPixelData(), second.getMeterImage (0)->getPixelData());
}

TEST (ImageManager, DataThatIsNoPictureGivesAnEmptyImage)
{
    // Bytes of no known picture format. (A damaged PNG is not tried here: the
    // JUCE 7.0.5 PNG reader built against the system's libpng does not
    // survive libpng's error path.)
    const char garbage[] = "neither PNG nor JPEG nor GIF";

    EXPECT_FALSE (LoaderProbe::loadImage (garbage, (int)sizeof (garbage))->isValid());
    EXPECT_FALSE (LoaderProbe::loadImage (garbage, 0)->isValid());
}

TEST (ImageManager, OtherEmbeddedResourcesDecode)
{
    struct Case
    {
        const char* name;
        const void* data;
        int size, width, height;
    };

    const Case cases[] = {
        { "menu", BinaryData::Menu_png, BinaryData::Menu_pngSize, 52, 52 },
        { "menu pressed", BinaryData::Menu_Down_png, BinaryData::Menu_Down_pngSize, 52, 52 },
        { "logo", BinaryData::logo_png, BinaryData::logo_pngSize, 1200, 300 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = juce::ImageCache::getFromMemory (c.data, c.size);
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
    }

    const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::BeatriceRegular_ttf,
                                                                   BinaryData::BeatriceRegular_ttfSize);
    ASSERT_NE (typeface, nullptr);
    EXPECT_GT (juce::Font (typeface).withHeight (36.0f).getStringWidthFloat ("10.0.0.2"), 50.0f);
}

TEST (BackgroundImage, StretchesThePictureOverTheWholeComponent)
{
    const auto picture = twoBands (100, 100);
    YAV::BackgroundImage plate (&picture);
    plate.setSize (300, 40);

    EXPECT_NE (plate.getCachedComponentImage(), nullptr); // renders into its own buffer

    const auto shot = plate.createComponentSnapshot (plate.getLocalBounds(), false, 1.0f);
    EXPECT_TRUE (nearlyEqual (shot.getPixelAt (0, 0), juce::Colours::red));
    EXPECT_TRUE (nearlyEqual (shot.getPixelAt (299, 15), juce::Colours::red));
    EXPECT_TRUE (nearlyEqual (shot.getPixelAt (0, 39), juce::Colours::blue));
    EXPECT_TRUE (nearlyEqual (shot.getPixelAt (299, 25), juce::Colours::blue));
}

TEST (BackgroundImage, AnEmptyPictureDrawsNothing)
{
    const juce::Image empty;
    YAV::BackgroundImage plate (&empty);
    plate.setSize (40, 20);

    const auto shot = plate.createComponentSnapshot (plate.getLocalBounds(), false, 1.0f);

    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            ASSERT_EQ (shot.getPixelAt (x, y).getAlpha(), 0);
}
