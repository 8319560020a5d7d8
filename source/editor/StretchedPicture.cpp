/*
 * Draws a picture stretched over an area from a copy resampled to the area's size in physical
 * pixels. The copies live in the userData of the picture's own pixel data, under one key, as a
 * list with the most recently used first and at most sizesKept entries. draw first offers the
 * picture to PaintedPicture and falls back to copyAtSize.
 */
#include "StretchedPicture.h"

#include "PaintedPicture.h"

namespace
{
const juce::Identifier copiesKey ("stretchedCopies");

juce::Image resample (const juce::Image& picture, int width, int height)
{
    juce::Image copy (picture.getFormat(), width, height, picture.hasAlphaChannel(),
                      juce::SoftwareImageType());
    juce::Graphics g (copy);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    // The whole source is squeezed into the new size, so a change of aspect ratio distorts the
    // picture.
    g.drawImage (picture, juce::Rectangle<float> ((float)width, (float)height),
                 juce::RectanglePlacement::stretchToFit);
    return copy;
}

juce::Image imageOf (const juce::var& entry)
{
    // An entry that is not ImagePixelData gives an invalid image of width 0, which never matches
    // the positive sizes searched for.
    return juce::Image (juce::ImagePixelData::Ptr (dynamic_cast<juce::ImagePixelData*> (entry.getObject())));
}
} // namespace

juce::Image StretchedPicture::copyAtSize (const juce::Image& picture, int width, int height)
{
    auto* pixels = picture.getPixelData();

    if (pixels == nullptr || width <= 0 || height <= 0)
        return {};

    // The same size returns the picture itself and stores no copy.
    if (width == picture.getWidth() && height == picture.getHeight())
        return picture;

    // Newest first.
    juce::Array<juce::var> copies;

    if (const auto* kept = pixels->userData.getVarPointer (copiesKey); kept != nullptr && kept->isArray())
        copies = *kept->getArray();

    for (int i = 0; i < copies.size(); ++i)
    {
        auto copy = imageOf (copies[i]);

        if (copy.getWidth() == width && copy.getHeight() == height)
        {
            // A hit moves to the front: with copies [A, B, C] and C matching, the list becomes [C,
            // A, B].
            copies.move (i, 0);
            pixels->userData.set (copiesKey, copies);
            return copy;
        }
    }

    auto copy = resample (picture, width, height);
    copies.insert (0, juce::var (copy.getPixelData()));
    // With sizesKept 4, a fifth new size drops the entry at index 4, the one used longest ago.
    copies.removeRange (sizesKept, copies.size());
    pixels->userData.set (copiesKey, copies);
    return copy;
}

void StretchedPicture::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> area)
{
    if (!picture.isValid() || area.isEmpty())
        return;

    if (PaintedPicture::draw (g, picture, picture.getBounds(), area))
        return;

    // An area of 200 x 100 at a scale of 2 asks for a 400 x 200 copy.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto copy = copyAtSize (picture, juce::roundToInt ((float)area.getWidth() * scale),
                                  juce::roundToInt ((float)area.getHeight() * scale));

    g.drawImage (copy, area.toFloat(), juce::RectanglePlacement::stretchToFit);
}
