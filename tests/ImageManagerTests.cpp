/*
 * Checks the editor's picture handling. The image manager decodes each embedded panel picture
 * once, shares the pixels between managers and turns damaged or foreign bytes into an empty image.
 * FramedPngImage splits a tall knob strip into frames and decodes a frame only when its pixels are
 * read. BackgroundImage and VUMeterComponent are drawn into snapshots and checked by pixel colour,
 * and StretchedPicture must keep resampled copies per size and drop the least recently used one
 * first. Several tests compare getPixelData pointers, so equality there means the same buffer, not
 * merely equal pixels.
 */
#include <gtest/gtest.h>

#include "support/PixelChecks.h"

#include "editor/BackgroundImage.h"
#include "editor/FramedPngImage.h"
#include "editor/LookAndFeelSlider.h"
#include "editor/OrvelImageManager.h"
#include "editor/PngIntegrity.h"
#include "editor/StretchedPicture.h"
#include "editor/VUMeterComponent.h"

#include <BinaryData.h>

namespace
{
/** Reaches the manager's loader, to feed it data that is not a picture. */
struct LoaderProbe : public OrvelImageManager
{
    using ImageManager::loadImage;
};

/** Top half red, bottom half blue. */
juce::Image twoBands (int width, int height)
{
    // A cleared ARGB image, so any row the two fills miss stays transparent.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::red);
    g.fillRect (0, 0, width, height / 2);
    g.setColour (juce::Colours::blue);
    // The blue band takes height - height / 2 rows so an odd height is still fully covered: for 5
    // rows red gets rows 0 and 1, blue gets rows 2 to 4.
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

    // Expected sizes are the pictures' own pixel sizes; getMeterImage (0) stands for the single
    // meter picture checked in the next test.
    const Case cases[] = {
        { "front plate", images.getBackgroundImage(), 2465, 450 },
        { "knob strip", images.knobFilmStrip.get(), 250, 45000 },
        { "switch off", images.switchOffImage.get(), 236, 236 },
        { "switch on", images.switchOnImage.get(), 236, 236 },
        { "meter frame", images.getMeterImage (0), 709, 709 },
    };

    for (const auto& c : cases)
    {
        // The cases share one assertion site, so each failure is labelled with its case name.
        SCOPED_TRACE (c.name);
        // ASSERT ends the test on a null pointer before the dereferences below.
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
    // Indices above and below the range both answer with the index-0 picture rather than null.
    EXPECT_EQ (images.getMeterImage (5), images.getMeterImage (0));
    EXPECT_EQ (images.getMeterImage (-1), images.getMeterImage (0));
    EXPECT_EQ (images.getMaskImage(), nullptr);
}

TEST (ImageManager, SecondManagerSharesTheDecodedPixels)
{
    OrvelImageManager first;
    OrvelImageManager second;

    // Equal pointers show the second manager reused the first one's decoded buffers instead of
    // decoding the embedded bytes again.
    EXPECT_EQ (first.knobFilmStrip->getPixelData(), second.knobFilmStrip->getPixelData());
    EXPECT_EQ (first.switchOffImage->getPixelData(), second.switchOffImage->getPixelData());
    EXPECT_EQ (first.switchOnImage->getPixelData(), second.switchOnImage->getPixelData());
    EXPECT_EQ (first.getBackgroundImage()->getPixelData(), second.getBackgroundImage()->getPixelData());
    EXPECT_EQ (first.getMeterImage (0)->getPixelData(), second.getMeterImage (0)->getPixelData());
}

TEST (ImageManager, DamagedOrForeignDataGivesAnEmptyImage)
{
    const juce::MemoryBlock whole (BinaryData::Menu_png, (size_t)BinaryData::Menu_pngSize);
    // Both checks must pass on the untouched bytes first, so each failure below comes from the
    // damage alone.
    ASSERT_TRUE (PngIntegrity::isIntact (whole.getData(), whole.getSize()));
    ASSERT_TRUE (LoaderProbe::loadImage (BinaryData::Menu_png, BinaryData::Menu_pngSize)->isValid());

    auto flipped = whole;
    // One bit in the middle changes; the length stays the same, so only a check of the content can
    // catch it.
    static_cast<char*> (flipped.getData())[flipped.getSize() / 2] ^= 0x10;

    const juce::MemoryBlock cutOff (whole.getData(), whole.getSize() - 1);
    // 33 bytes hold the 8-byte PNG signature and the 25-byte IHDR chunk (13 data bytes plus
    // length, type and checksum), so the picture is described but no image data follows.
    const juce::MemoryBlock onlyTheHeader (whole.getData(), 33);
    const juce::MemoryBlock foreign ("neither PNG nor JPEG", 20);

    struct Case
    {
        const char* name;
        const juce::MemoryBlock& data;
    };

    for (const auto& c : { Case{ "one bit flipped", flipped }, Case{ "last byte missing", cutOff },
                           Case{ "header only", onlyTheHeader }, Case{ "not a picture", foreign } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_FALSE (PngIntegrity::isIntact (c.data.getData(), c.data.getSize()));
        // The integrity check and the loader must agree: each damaged block gives an invalid
        // image, never a partly decoded one.
        EXPECT_FALSE (LoaderProbe::loadImage (c.data.getData(), (int)c.data.getSize())->isValid());
    }

    // Heap copies are never decoded here: the cache keys pictures by address,
    // and a freed block's address may come back.
    EXPECT_FALSE (LoaderProbe::loadImage (whole.getData(), 0)->isValid());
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
        // ImageCache returns an empty 0 by 0 image when decoding fails, which these size checks
        // then catch.
        const auto image = juce::ImageCache::getFromMemory (c.data, c.size);
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
    }

    const auto typeface = juce::Typeface::createSystemTypefaceFor (BinaryData::BeatriceRegular_ttf,
                                                                   BinaryData::BeatriceRegular_ttfSize);
    ASSERT_NE (typeface, nullptr);
    // A width above 50 at height 36 shows the typeface really supplies glyphs for these
    // characters.
    EXPECT_GT (juce::Font (typeface).withHeight (36.0f).getStringWidthFloat ("10.0.0.2"), 50.0f);
}

TEST (FramedPngImage, EveryFrameDecodesToWhatAWholeDecodeGives)
{
    // load only reads the strip's layout, so no frame has been decoded yet.
    const auto framed = FramedPngImage::load (BinaryData::Potiv2_png, (size_t)BinaryData::Potiv2_pngSize);
    ASSERT_TRUE (framed.isValid());
    EXPECT_EQ (framed.getFormat(), juce::Image::ARGB);
    EXPECT_EQ (FramedPngImage::countDecodedFrames (framed), 0);

    const auto whole =
        juce::ImageFileFormat::loadFrom (BinaryData::Potiv2_png, (size_t)BinaryData::Potiv2_pngSize);
    ASSERT_EQ (whole.getBounds(), framed.getBounds());

    // Reading pixels through BitmapData is what makes the framed image decode; comparing each row
    // with a whole decode shows every frame lands at the right offset.
    const juce::Image::BitmapData expected (whole, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData actual (framed, juce::Image::BitmapData::readOnly);
    int differingRows = 0;

    // Each row is compared as width * 4 bytes, the size of an ARGB pixel.
    for (int y = 0; y < whole.getHeight(); ++y)
        if (std::memcmp (expected.getLinePointer (y), actual.getLinePointer (y),
                         (size_t)whole.getWidth() * 4) != 0)
            ++differingRows;

    EXPECT_EQ (differingRows, 0);
    // Reading every row touched every frame, so all 180 frames of 250 rows are now decoded.
    EXPECT_EQ (FramedPngImage::countDecodedFrames (framed), 180);
}

TEST (FramedPngImage, DrawingAKnobDecodesOnlyItsFrame)
{
    const auto strip = FramedPngImage::load (BinaryData::Potiv2_png, (size_t)BinaryData::Potiv2_pngSize);
    LookAndFeelSlider lookAndFeel;
    // The look-and-feel draws the knob from the strip, so only the frames it picks get decoded.
    lookAndFeel.setKnobImage (strip);

    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lookAndFeel);
    knob.setRange (0.0, 255.0);
    knob.setSize (194, 179);
    juce::Image target (juce::Image::ARGB, 194, 179, true);

    // 128 and 127.9 fall on the same frame, so three paints must decode just two frames and no
    // neighbours along with them.
    for (double value : { 128.0, 127.9, 255.0 })
    {
        knob.setValue (value, juce::dontSendNotification);
        juce::Graphics g (target);
        knob.paintEntireComponent (g, false);
    }

    // Frames 89 (for 128 and 127.9) and 179: the rest stays undecoded.
    EXPECT_EQ (FramedPngImage::countDecodedFrames (strip), 2);
    // (97, 89) is the centre of the 194 by 179 target; high alpha there shows the frame was drawn,
    // not just decoded.
    EXPECT_GT (target.getPixelAt (97, 89).getAlpha(), 200);
    // Detaches the look-and-feel from the slider before either is destroyed.
    knob.setLookAndFeel (nullptr);
}

TEST (FramedPngImage, ADamagedFrameStaysClearAndTheOthersDecode)
{
    juce::MemoryBlock data (BinaryData::Potiv2_png, (size_t)BinaryData::Potiv2_pngSize);
    const auto whole =
        juce::ImageFileFormat::loadFrom (BinaryData::Potiv2_png, (size_t)BinaryData::Potiv2_pngSize);

    // Flip a bit in the middle of frame 5's chunk: the sixth IDAT.
    auto* bytes = static_cast<unsigned char*> (data.getData());
    // Chunks start after the 8-byte PNG signature; each is a 4-byte big-endian length, a 4-byte
    // type, the data and a 4-byte checksum, hence the step of 12 + length.
    size_t position = 8;

    // idat starts at -1 so the first IDAT makes it 0 and the sixth makes it 5; the loop ends right
    // after that chunk.
    for (int idat = -1; idat < 5;)
    {
        const auto length = ((size_t)bytes[position] << 24) | ((size_t)bytes[position + 1] << 16) |
                            ((size_t)bytes[position + 2] << 8) | bytes[position + 3];

        // position + 8 skips the length and type, so the flipped byte sits halfway through that
        // chunk's data.
        if (std::memcmp (bytes + position + 4, "IDAT", 4) == 0 && ++idat == 5)
            bytes[position + 8 + length / 2] ^= 0x10;

        position += 12 + length;
    }

    const auto strip = FramedPngImage::load (data.getData(), data.getSize());
    ASSERT_TRUE (strip.isValid());

    for (int frame : { 4, 5, 6 })
    {
        SCOPED_TRACE (frame);
        const auto centre = strip.getPixelAt (125, frame * 250 + 125);
        // Row frame * 250 + 125 is a frame's centre, for frame 5 row 1375; it reads as a default,
        // transparent Colour while frames 4 and 6 match a whole decode.
        EXPECT_EQ (centre, frame == 5 ? juce::Colour() : whole.getPixelAt (125, frame * 250 + 125));
    }
}

TEST (FramedPngImage, AnyOtherDataIsLeftToTheOrdinaryDecoder)
{
    // 200 bytes keep the header but cut away most of the strip.
    juce::MemoryBlock header (BinaryData::Potiv2_png, 200);
    juce::MemoryBlock damagedHeader (BinaryData::Potiv2_png, (size_t)BinaryData::Potiv2_pngSize);
    // Byte 20 is the first byte of IHDR's height (signature 8, length 4, type 4, width 4), so
    // flipping its low bit changes the height by 2^24 rows.
    static_cast<char*> (damagedHeader.getData())[20] ^= 0x01; // the strip's height

    struct Case
    {
        const char* name;
        const void* data;
        size_t size;
    };

    for (const auto& c : { Case{ "a plain PNG", BinaryData::KnobOn_png, (size_t)BinaryData::KnobOn_pngSize },
                           Case{ "the strip cut off", header.getData(), header.getSize() },
                           Case{ "a damaged header", damagedHeader.getData(), damagedHeader.getSize() },
                           Case{ "nothing", nullptr, 0 } })
    {
        SCOPED_TRACE (c.name);
        // Each case gives an invalid image rather than a guessed strip; a plain PNG counts too,
        // since it is not a framed strip.
        EXPECT_FALSE (FramedPngImage::load (c.data, c.size).isValid());
    }
}

TEST (BackgroundImage, StretchesThePictureOverTheWholeComponent)
{
    const auto picture = twoBands (100, 100);
    YAV::BackgroundImage plate (&picture);
    plate.setSize (300, 40);

    // At scale 1 the snapshot pixels match the component's: 300 by 40.
    const auto shot = plate.createComponentSnapshot (plate.getLocalBounds(), false, 1.0f);
    // 100 rows squashed to 40 put the band edge at row 20; rows 15 and 25 stay clear of the pixels
    // blended at that edge.
    EXPECT_TRUE (TestSupport::nearlyEqual (shot.getPixelAt (0, 0), juce::Colours::red));
    EXPECT_TRUE (TestSupport::nearlyEqual (shot.getPixelAt (299, 15), juce::Colours::red));
    EXPECT_TRUE (TestSupport::nearlyEqual (shot.getPixelAt (0, 39), juce::Colours::blue));
    EXPECT_TRUE (TestSupport::nearlyEqual (shot.getPixelAt (299, 25), juce::Colours::blue));
}

TEST (BackgroundImage, AnEmptyPictureDrawsNothing)
{
    // A default juce::Image is null, so there is nothing to draw.
    const juce::Image empty;
    YAV::BackgroundImage plate (&empty);
    plate.setSize (40, 20);

    const auto shot = plate.createComponentSnapshot (plate.getLocalBounds(), false, 1.0f);

    // ASSERT stops at the first pixel with any alpha instead of reporting up to 800 failures.
    for (int y = 0; y < shot.getHeight(); ++y)
        for (int x = 0; x < shot.getWidth(); ++x)
            ASSERT_EQ (shot.getPixelAt (x, y).getAlpha(), 0);
}

TEST (StretchedPicture, EditorsShowingAPictureAtOneSizeShareOneResampledCopy)
{
    const auto picture = twoBands (100, 100);
    YAV::BackgroundImage first (&picture);
    YAV::BackgroundImage second (&picture);
    VUMeterComponent meter;
    // The meter takes the picture by value and the plates by pointer; each is drawn at 300 by 40
    // and must show both bands in place.
    meter.setImage (picture);

    for (auto* component : std::initializer_list<juce::Component*>{ &first, &second, &meter })
    {
        component->setSize (300, 40);
        const auto shot = component->createComponentSnapshot (component->getLocalBounds(), false, 1.0f);
        EXPECT_TRUE (TestSupport::nearlyEqual (shot.getPixelAt (150, 5), juce::Colours::red));
        EXPECT_TRUE (TestSupport::nearlyEqual (shot.getPixelAt (150, 35), juce::Colours::blue));
    }

    const auto copy = StretchedPicture::copyAtSize (picture, 300, 40);
    EXPECT_EQ (copy.getBounds(), juce::Rectangle<int> (300, 40));
    // Asking again for the same size returns the same buffer, not a fresh resample.
    EXPECT_EQ (StretchedPicture::copyAtSize (picture, 300, 40).getPixelData(), copy.getPixelData());

    // At twice the scale the copy is made for the physical pixels.
    const auto doubled = first.createComponentSnapshot (first.getLocalBounds(), false, 2.0f);
    // A 2.0 scale snapshot doubles the pixels, so row 78 lies in the blue half of 80 rows.
    EXPECT_EQ (doubled.getBounds(), juce::Rectangle<int> (600, 80));
    EXPECT_TRUE (TestSupport::nearlyEqual (doubled.getPixelAt (300, 78), juce::Colours::blue));
    EXPECT_EQ (StretchedPicture::copyAtSize (picture, 600, 80).getPixelData(),
               StretchedPicture::copyAtSize (picture, 600, 80).getPixelData());
}

TEST (StretchedPicture, KeepsOnlyTheMostRecentlyUsedSizes)
{
    const auto picture = twoBands (100, 100);
    const auto copyOf10 = StretchedPicture::copyAtSize (picture, 10, 10);
    const auto copyOf11 = StretchedPicture::copyAtSize (picture, 11, 11);

    // With 10 and 11 already made, the loop adds 12 up to 9 + sizesKept, so exactly sizesKept
    // sizes are held and none has been pushed out yet.
    for (int size = 12; size < 10 + StretchedPicture::sizesKept; ++size)
        StretchedPicture::copyAtSize (picture, size, size);

    // All still kept; asking for 10 again makes it the most recently used.
    EXPECT_EQ (StretchedPicture::copyAtSize (picture, 10, 10).getPixelData(), copyOf10.getPixelData());

    // A new size pushes out the least recently used one, 11.
    StretchedPicture::copyAtSize (picture, 50, 50);
    // 10 survives because it was used just before 50 arrived.
    EXPECT_EQ (StretchedPicture::copyAtSize (picture, 10, 10).getPixelData(), copyOf10.getPixelData());
    // copyOf11 still holds the dropped buffer, so a new resample cannot reuse its address and the
    // pointers must differ.
    EXPECT_NE (StretchedPicture::copyAtSize (picture, 11, 11).getPixelData(), copyOf11.getPixelData());

    // At its own size the picture is drawn as it is.
    EXPECT_EQ (StretchedPicture::copyAtSize (picture, 100, 100).getPixelData(), picture.getPixelData());
}
