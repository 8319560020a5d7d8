#include "ScaledFrames.h"

#include "FrameCopies.h"
#include "PaintedPicture.h"

#include <cmath>

namespace
{
const juce::Identifier copiesKey ("scaledFrames");

juce::Image resample (const juce::Image& strip, juce::Rectangle<int> frame, int width, int height)
{
    juce::Image copy (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (copy);

    // As a knob draws the frame when it resamples it itself, so the copy
    // shows the same pixels.
    g.drawImage (strip, 0, 0, width, height, frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight());
    return copy;
}
} // namespace

juce::Image ScaledFrames::frameAtSize (const juce::Image& strip, juce::Rectangle<int> frame, int width,
                                       int height)
{
    if (strip.getPixelData() == nullptr || frame.isEmpty() || width <= 0 || height <= 0)
        return {};

    // The copies hang on the strip's pixel data, so their maker must not hold
    // the strip: the two would keep each other alive for ever.
    auto& copies =
        FrameCopies::on (strip, copiesKey,
                         [pixels = strip.getPixelData()]
                         {
                             return new FrameCopies ([pixels] (juce::Rectangle<int> area, int w, int h)
                                                     { return resample (juce::Image (pixels), area, w, h); },
                                                     sizesKept, byteBudget);
                         });
    return copies.get (frame, width, height);
}

size_t ScaledFrames::bytesKept (const juce::Image& strip)
{
    const auto* copies = FrameCopies::find (strip, copiesKey);
    return copies != nullptr ? copies->getBytes() : 0;
}

void ScaledFrames::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> frame,
                         juce::Rectangle<int> area)
{
    if (!picture.isValid() || frame.isEmpty() || area.isEmpty())
        return;

    if (PaintedPicture::draw (g, picture, frame, area))
        return;

    // At a whole scale the area lies on whole pixels and the copy is drawn
    // pixel for pixel. At any other scale a copy would be resampled a second
    // time, up to half a pixel off: there the picture is resampled straight
    // onto the screen at every repaint.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto wholeScale = std::round (scale);

    if (wholeScale < 1.0f || std::abs (scale - wholeScale) > 0.0001f)
    {
        g.drawImage (picture, area.getX(), area.getY(), area.getWidth(), area.getHeight(), frame.getX(),
                     frame.getY(), frame.getWidth(), frame.getHeight());
        return;
    }

    const auto copy =
        frameAtSize (picture, frame, area.getWidth() * (int)wholeScale, area.getHeight() * (int)wholeScale);
    g.drawImage (copy, area.toFloat(), juce::RectanglePlacement::stretchToFit);
}
