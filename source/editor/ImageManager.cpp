#include "ImageManager.h"

#include <BinaryData.h>

ImageManager::ImageManager()
    : knobFilmStrip (loadImage (BinaryData::Potiv2_png, BinaryData::Potiv2_pngSize))
    , switchOffImage (loadImage (BinaryData::KnobOff_png, BinaryData::KnobOff_pngSize))
    , switchOnImage (loadImage (BinaryData::KnobOn_png, BinaryData::KnobOn_pngSize))
{
}

ImageManager::~ImageManager() = default;

std::unique_ptr<juce::Image> ImageManager::loadImage (const void* data, int numBytes)
{
    return std::make_unique<juce::Image> (juce::ImageCache::getFromMemory (data, numBytes));
}
