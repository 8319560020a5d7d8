#include "BackgroundImage.h"

#include "PaintedPicture.h"
#include "StretchedPicture.h"

namespace YAV
{
BackgroundImage::BackgroundImage (const juce::Image* imageToDraw)
{
    jassert (imageToDraw != nullptr);

    if (imageToDraw != nullptr)
        image = std::make_unique<juce::Image> (*imageToDraw);

    // A picture without an alpha channel covers every pixel: what lies behind
    // needs no drawing, and the picture is copied, not blended.
    setOpaque (image != nullptr && image->isValid() && !image->hasAlphaChannel());
}

BackgroundImage::~BackgroundImage() = default;

void BackgroundImage::paint (juce::Graphics& g)
{
    if (image == nullptr || !image->isValid())
        return;

    const auto repaintWhenPainted = [safe = SafePointer<BackgroundImage> (this)]
    {
        if (safe != nullptr)
            safe->repaint();
    };

    if (!PaintedPicture::drawOncePainted (g, *image, getLocalBounds(), repaintWhenPainted))
        StretchedPicture::draw (g, *image, getLocalBounds());
}
} // namespace YAV
