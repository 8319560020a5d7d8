/*
 * Lets panel pictures be redrawn at the screen's physical pixel size instead of being stretched. A
 * picture is marked with its kind in its pixel data's user data. A FrameCopies cache, attached
 * there on first need, keeps copies painted per frame and size. draw paints a cached or freshly
 * painted copy. drawOncePainted instead stretches the original at once, records the wanted size,
 * and paints the copy later on the message thread, then calls back so the caller can repaint. At a
 * scale of 1 both return false, and the caller draws the picture itself.
 */
#include "PaintedPicture.h"

#include "FrameCopies.h"
#include "FrontPlatePainter.h"
#include "KnobStripPainter.h"
#include "MeterFramePainter.h"
#include "SwitchCapPainter.h"

#include <BinaryData.h>

#include <cmath>
#include <memory>

namespace
{
const juce::Identifier kindKey ("paintedAs");
const juce::Identifier copiesKey ("paintedCopies");
const juce::Identifier wantedKey ("paintedSizeWanted");

/** The print's typefaces, loaded once and shared by every painted picture
    while any of them is alive. */
std::shared_ptr<const PanelTypefaces> sharedTypefaces()
{
    // A weak pointer, so the typefaces are freed once the last painter drops them, and loaded
    // again for the next one.
    static std::weak_ptr<const PanelTypefaces> shared;

    if (auto typefaces = shared.lock())
        return typefaces;

    auto typefaces = std::make_shared<PanelTypefaces>();
    typefaces->load (BinaryData::BeatriceRegular_ttf, (size_t)BinaryData::BeatriceRegular_ttfSize,
                     BinaryData::PanelPrintBold_ttf, (size_t)BinaryData::PanelPrintBold_ttfSize);
    shared = typefaces;
    return typefaces;
}

/** Paints one kind of picture at any size. The knob's cap face is the same
    in every frame of one size, so it is made once per size. */
class Painter
{
public:
    explicit Painter (PaintedPicture::Kind k)
        : kind (k)
    {
    }

    juce::Image paint (juce::Rectangle<int> frame, int width, int height)
    {
        switch (kind)
        {
            case PaintedPicture::Kind::frontPlate:
                return FrontPlatePainter::render (*typefaces, width, height);
            case PaintedPicture::Kind::meterFrame:
                return MeterFramePainter::render (*typefaces, width, height);
            case PaintedPicture::Kind::switchOff:
                return SwitchCapPainter::render (false, width, height);
            case PaintedPicture::Kind::switchOn:
                return SwitchCapPainter::render (true, width, height);
            case PaintedPicture::Kind::knobStrip:
                // The frame's row picks the knob position: in a strip of stacked frames, a frame
                // at y 300 with height 100 is frame 3, and the whole picture's bounds give frame
                // 0.
                return KnobStripPainter::renderFrame (frame.getY() / frame.getHeight(),
                                                      capFaceFor (width, height), width, height);
        }

        // Only reached for a kind value outside the enumeration, which yields an invalid image.
        return {};
    }

private:
    // Only one cap face is kept, so a request at another size replaces it.
    const juce::Image& capFaceFor (int width, int height)
    {
        if (capFace.getWidth() != width || capFace.getHeight() != height)
            capFace = KnobStripPainter::renderCapFace (width, height);

        return capFace;
    }

    PaintedPicture::Kind kind;
    // Each painter holds the typefaces, keeping them loaded while its copies can still be painted.
    std::shared_ptr<const PanelTypefaces> typefaces = sharedTypefaces();
    juce::Image capFace;
};

FrameCopies* makeCopies (const juce::Image& picture, PaintedPicture::Kind kind)
{
    // An opaque picture's copies are opaque too, so they are copied, not
    // blended, onto the screen.
    const auto isOpaque = !picture.hasAlphaChannel();
    // Shared into the lambda, so the painter and its cap face live as long as the FrameCopies that
    // calls it.
    auto painter = std::make_shared<Painter> (kind);

    return new FrameCopies (
        [painter, isOpaque] (juce::Rectangle<int> frame, int width, int height)
        {
            auto copy = painter->paint (frame, width, height);
            return isOpaque && copy.hasAlphaChannel() ? copy.convertedToFormat (juce::Image::RGB) : copy;
        },
        PaintedPicture::sizesKept, PaintedPicture::byteBudget);
}

// Null when the picture has no pixel data or was never marked.
const juce::var* kindOf (const juce::Image& picture)
{
    const auto* pixels = picture.getPixelData();
    return pixels != nullptr ? pixels->userData.getVarPointer (kindKey) : nullptr;
}
} // namespace

void PaintedPicture::mark (const juce::Image& picture, Kind kind)
{
    // A null image has no pixel data and stays unmarked.
    if (auto* pixels = picture.getPixelData())
        pixels->userData.set (kindKey, (int)kind);
}

bool PaintedPicture::isMarked (const juce::Image& picture)
{
    return kindOf (picture) != nullptr;
}

juce::Image PaintedPicture::atSize (const juce::Image& picture, juce::Rectangle<int> frame, int width,
                                    int height)
{
    const auto* kind = kindOf (picture);

    // Unmarked pictures and empty or non-positive sizes get an invalid image, which draw takes as
    // "draw it yourself".
    if (kind == nullptr || frame.isEmpty() || width <= 0 || height <= 0)
        return {};

    // The copies live in the picture's own user data under copiesKey; the factory builds them for
    // the marked kind.
    auto& copies = FrameCopies::on (picture, copiesKey,
                                    [&picture, kind] { return makeCopies (picture, (Kind)(int)*kind); });
    return copies.get (frame, width, height);
}

bool PaintedPicture::isPaintedAt (const juce::Image& picture, juce::Rectangle<int> frame, int width,
                                  int height)
{
    const auto* copies = FrameCopies::find (picture, copiesKey);
    return copies != nullptr && copies->find (frame, width, height).isValid();
}

size_t PaintedPicture::bytesKept (const juce::Image& picture)
{
    const auto* copies = FrameCopies::find (picture, copiesKey);
    return copies != nullptr ? copies->getBytes() : 0;
}

bool PaintedPicture::drawOncePainted (juce::Graphics& g, const juce::Image& picture,
                                      juce::Rectangle<int> area, std::function<void()> onPainted)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // Within 0.0001 of a scale of 1, the original pixels already match the screen.
    if (std::abs (scale - 1.0f) < 0.0001f || !isMarked (picture) || area.isEmpty())
        return false;

    // A 200 x 100 area at a scale of 1.5 asks for 300 x 150 pixels.
    const auto width = juce::roundToInt ((float)area.getWidth() * scale);
    const auto height = juce::roundToInt ((float)area.getHeight() * scale);
    if (isPaintedAt (picture, picture.getBounds(), width, height))
        return draw (g, picture, picture.getBounds(), area);

    {
        // The interim stretch uses low quality for speed; the saved state restores the caller's
        // resampling setting afterwards.
        const juce::Graphics::ScopedSaveState saved (g);
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImage (picture, area.toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    // Packs both sizes into one key, so 300 x 150 becomes 300 << 32 | 150, and a later draw at
    // another size overwrites it.
    const auto wanted = (juce::int64)width << 32 | (juce::int64)height;
    picture.getPixelData()->userData.set (wantedKey, wanted);

    // The lambda holds its own Image, which keeps the pixel data and its user data alive until it
    // runs.
    juce::MessageManager::callAsync (
        [picture, width, height, wanted, onPainted = std::move (onPainted)]
        {
            // Only the latest wanted size is painted; an earlier request is dropped when a later
            // draw has asked for another size meanwhile.
            if ((juce::int64)picture.getPixelData()->userData[wantedKey] != wanted)
                return;

            atSize (picture, picture.getBounds(), width, height);
            onPainted();
        });

    return true;
}

bool PaintedPicture::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> frame,
                           juce::Rectangle<int> area)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (std::abs (scale - 1.0f) < 0.0001f || !isMarked (picture))
        return false;

    // When no copy of this size is cached yet, atSize may paint it here, during this paint call.
    const auto copy = atSize (picture, frame, juce::roundToInt ((float)area.getWidth() * scale),
                              juce::roundToInt ((float)area.getHeight() * scale));

    if (!copy.isValid())
        return false;

    // The copy already has the area's physical size, so stretching it maps it close to one pixel
    // per device pixel.
    g.drawImage (copy, area.toFloat(), juce::RectanglePlacement::stretchToFit);
    return true;
}
