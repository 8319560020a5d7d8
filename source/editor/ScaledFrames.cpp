#include "ScaledFrames.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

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

size_t bytesOf (const juce::Image& image)
{
    return (size_t)image.getWidth() * (size_t)image.getHeight() * sizeof (juce::PixelARGB);
}

/** The copies made from one strip, with the sizes they were made for, the
    one used last first. */
class Copies : public juce::ReferenceCountedObject
{
public:
    juce::Image get (const juce::Image& strip, juce::Rectangle<int> frame, int width, int height)
    {
        const Key key{ frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight(), width, height };
        useSize ({ width, height });

        if (const auto kept = entries.find (key); kept != entries.end())
        {
            kept->second.lastUse = ++clock;
            return kept->second.image;
        }

        auto copy = resample (strip, frame, width, height);
        entries[key] = { copy, ++clock };
        bytes += bytesOf (copy);
        keepWithinBudget();
        return copy;
    }

    size_t getBytes() const noexcept { return bytes; }

private:
    using Key = std::tuple<int, int, int, int, int, int>; // frame x, y, width, height; size width, height
    using Size = std::pair<int, int>;

    struct Entry
    {
        juce::Image image;
        juce::uint64 lastUse = 0;
    };

    static Size sizeOf (const Key& key) { return { std::get<4> (key), std::get<5> (key) }; }

    void useSize (Size size)
    {
        if (!sizes.empty() && sizes.front() == size)
            return;

        sizes.erase (std::remove (sizes.begin(), sizes.end(), size), sizes.end());
        sizes.insert (sizes.begin(), size);

        while ((int)sizes.size() > ScaledFrames::sizesKept)
        {
            eraseIf ([dropped = sizes.back()] (const Key& key) { return sizeOf (key) == dropped; });
            sizes.pop_back();
        }
    }

    void keepWithinBudget()
    {
        // The copy just made stays, whatever its size.
        while (bytes > ScaledFrames::byteBudget && entries.size() > 1)
        {
            auto oldest = entries.begin();

            for (auto entry = entries.begin(); entry != entries.end(); ++entry)
                if (entry->second.lastUse < oldest->second.lastUse)
                    oldest = entry;

            bytes -= bytesOf (oldest->second.image);
            entries.erase (oldest);
        }
    }

    template<typename Predicate>
    void eraseIf (Predicate shouldGo)
    {
        for (auto entry = entries.begin(); entry != entries.end();)
        {
            if (!shouldGo (entry->first))
            {
                ++entry;
                continue;
            }

            bytes -= bytesOf (entry->second.image);
            entry = entries.erase (entry);
        }
    }

    std::map<Key, Entry> entries;
    std::vector<Size> sizes;
    size_t bytes = 0;
    juce::uint64 clock = 0;
};

Copies* findCopies (const juce::Image& strip)
{
    auto* pixels = strip.getPixelData();

    if (pixels == nullptr)
        return nullptr;

    if (const auto* kept = pixels->userData.getVarPointer (copiesKey))
        return dynamic_cast<Copies*> (kept->getObject());

    return nullptr;
}
} // namespace

juce::Image ScaledFrames::frameAtSize (const juce::Image& strip, juce::Rectangle<int> frame, int width,
                                       int height)
{
    auto* pixels = strip.getPixelData();

    if (pixels == nullptr || frame.isEmpty() || width <= 0 || height <= 0)
        return {};

    auto* copies = findCopies (strip);

    if (copies == nullptr)
    {
        copies = new Copies();
        pixels->userData.set (copiesKey, juce::var (copies));
    }

    return copies->get (strip, frame, width, height);
}

size_t ScaledFrames::bytesKept (const juce::Image& strip)
{
    const auto* copies = findCopies (strip);
    return copies != nullptr ? copies->getBytes() : 0;
}

void ScaledFrames::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> frame,
                         juce::Rectangle<int> area)
{
    if (!picture.isValid() || frame.isEmpty() || area.isEmpty())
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
