/*
 * Loads the Orvel's front plate and its one meter frame from the embedded data and marks both as
 * painted pictures, so they can be repainted at the screen's pixel size. The getters hand out raw
 * pointers that stay valid while the manager lives.
 */
#include "OrvelImageManager.h"

#include "PaintedPicture.h"

#include <BinaryData.h>

OrvelImageManager::OrvelImageManager()
    : backgroundImage (loadImage (BinaryData::OrvelRCFront_png, BinaryData::OrvelRCFront_pngSize))
{
    meterImages.add (loadImage (BinaryData::RahmenOrvel_png, BinaryData::RahmenOrvel_pngSize).release());

    // The mark sits on the pixel data, so every juce::Image sharing these pixels carries it.
    PaintedPicture::mark (*backgroundImage, PaintedPicture::Kind::frontPlate);
    PaintedPicture::mark (*meterImages.getFirst(), PaintedPicture::Kind::meterFrame);
}

OrvelImageManager::~OrvelImageManager()
{
    // The meter pictures go before the front plate, as they came after it.
    meterImages.clear();
    backgroundImage.reset();
}

juce::Image* OrvelImageManager::getBackgroundImage()
{
    return backgroundImage.get();
}

// The index is ignored: every index yields the first and only frame.
juce::Image* OrvelImageManager::getMeterImage (int)
{
    return meterImages.getFirst();
}

juce::Image* OrvelImageManager::getMaskImage()
{
    return nullptr;
}

int OrvelImageManager::getNumMeterImages()
{
    return meterImages.size();
}
