#include "ImageManager.h"

#include "FramedPngImage.h"
#include "PaintedPicture.h"
#include "PngIntegrity.h"

#include <BinaryData.h>

ImageManager::ImageManager()
    : knobFilmStrip (loadImage (BinaryData::Potiv2_png, BinaryData::Potiv2_pngSize))
    , switchOffImage (loadImage (BinaryData::KnobOff_png, BinaryData::KnobOff_pngSize))
    , switchOnImage (loadImage (BinaryData::KnobOn_png, BinaryData::KnobOn_pngSize))
{
    PaintedPicture::mark (*knobFilmStrip, PaintedPicture::Kind::knobStrip);
    PaintedPicture::mark (*switchOffImage, PaintedPicture::Kind::switchOff);
    PaintedPicture::mark (*switchOnImage, PaintedPicture::Kind::switchOn);
}

ImageManager::~ImageManager() = default;

std::unique_ptr<juce::Image> ImageManager::loadImage (const void* data, int numBytes)
{
    // The cache keys pictures from memory by their address; a picture already
    // loaded needs no second look at its bytes.
    const auto key = (juce::int64) (juce::pointer_sized_int)data;
    auto image = juce::ImageCache::getFromHashCode (key);

    if (image.isNull() && numBytes > 0)
    {
        // A film strip laid out frame by frame decodes only the frames that
        // are drawn; anything else is decoded whole.
        image = FramedPngImage::load (data, (size_t)numBytes);

        if (image.isValid())
            juce::ImageCache::addImageToCache (image, key);
        else if (PngIntegrity::isIntact (data, (size_t)numBytes))
            image = juce::ImageCache::getFromMemory (data, numBytes);
    }

    return std::make_unique<juce::Image> (std::move (image));
}
