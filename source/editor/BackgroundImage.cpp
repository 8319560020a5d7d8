#include "BackgroundImage.h"

namespace YAV
{
BackgroundImage::BackgroundImage (const juce::Image* imageToDraw)
{
    jassert (imageToDraw != nullptr);

    if (imageToDraw != nullptr)
        image = std::make_unique<juce::Image> (*imageToDraw);

    // A picture without an alpha channel covers every pixel: what lies behind
    // needs no drawing, and the cached rendering is copied, not blended.
    setOpaque (image != nullptr && image->isValid() && !image->hasAlphaChannel());
    setBufferedToImage (true);
}

BackgroundImage::~BackgroundImage() = default;

void BackgroundImage::paint (juce::Graphics& g)
{
    if (image == nullptr || !image->isValid())
        return;

    g.drawImage (*image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
} // namespace YAV
