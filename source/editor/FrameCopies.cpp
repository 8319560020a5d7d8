/*
 * Caches scaled copies of areas of one picture, keyed by area and target size, and makes each copy
 * with the maker on a miss. get() first ranks the requested size among the recent sizes and drops
 * every copy of a size pushed out of that list. It then looks up or makes the copy and trims the
 * cache to the byte budget by a logical clock of last use. The static on() and find() hang one
 * cache on a picture's pixel data under a key.
 */
#include "FrameCopies.h"

#include <algorithm>

FrameCopies::FrameCopies (Maker makerToUse, int sizesToKeep, size_t budgetInBytes)
    : maker (std::move (makerToUse))
    , sizesKept (sizesToKeep)
    , byteBudget (budgetInBytes)
{
}

juce::Image FrameCopies::get (juce::Rectangle<int> frame, int width, int height)
{
    const Key key{ frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight(), width, height };
    // Ranking comes first and may erase copies of a size pushed out, never of this one, which
    // moves to the front.
    useSize ({ width, height });

    if (const auto kept = entries.find (key); kept != entries.end())
    {
        kept->second.lastUse = ++clock;
        return kept->second.image;
    }

    auto copy = maker (frame, width, height);
    entries[key] = { copy, ++clock };
    bytes += bytesOf (copy);
    keepWithinBudget();
    return copy;
}

juce::Image FrameCopies::find (juce::Rectangle<int> frame, int width, int height) const
{
    const auto kept =
        entries.find (Key{ frame.getX(), frame.getY(), frame.getWidth(), frame.getHeight(), width, height });
    return kept != entries.end() ? kept->second.image : juce::Image();
}

FrameCopies& FrameCopies::on (const juce::Image& picture, const juce::Identifier& key,
                              const std::function<FrameCopies*()>& make)
{
    if (auto* kept = find (picture, key))
        return *kept;

    auto* copies = make();
    // The var holds a reference, so the pixel data keeps the cache alive, and every image sharing
    // that pixel data finds it.
    picture.getPixelData()->userData.set (key, juce::var (copies));
    return *copies;
}

FrameCopies* FrameCopies::find (const juce::Image& picture, const juce::Identifier& key)
{
    auto* pixels = picture.getPixelData();

    if (pixels == nullptr)
        return nullptr;

    if (const auto* kept = pixels->userData.getVarPointer (key))
        return dynamic_cast<FrameCopies*> (kept->getObject());

    return nullptr;
}

size_t FrameCopies::bytesOf (const juce::Image& image)
{
    const size_t pixelSize =
        image.getFormat() == juce::Image::RGB ? sizeof (juce::PixelRGB) : sizeof (juce::PixelARGB);
    // An estimate in which any format other than RGB counts four bytes per pixel: 200 x 100 ARGB
    // gives 80000.
    return (size_t)image.getWidth() * (size_t)image.getHeight() * pixelSize;
}

void FrameCopies::useSize (Size size)
{
    if (!sizes.empty() && sizes.front() == size)
        return;

    sizes.erase (std::remove (sizes.begin(), sizes.end(), size), sizes.end());
    sizes.insert (sizes.begin(), size);

    // With sizesKept 2 and sizes (100,50),(80,40), using (60,30) makes three entries, so (80,40)
    // and all its copies go.
    while ((int)sizes.size() > sizesKept)
    {
        eraseSize (sizes.back());
        sizes.pop_back();
    }
}

void FrameCopies::keepWithinBudget()
{
    // Stops at one entry, and the copy just made has the newest clock, so it is never the one
    // erased.
    while (bytes > byteBudget && entries.size() > 1)
    {
        auto oldest = entries.begin();

        for (auto entry = entries.begin(); entry != entries.end(); ++entry)
            if (entry->second.lastUse < oldest->second.lastUse)
                oldest = entry;

        bytes -= bytesOf (oldest->second.image);
        entries.erase (oldest);
    }
}

void FrameCopies::eraseSize (Size size)
{
    for (auto entry = entries.begin(); entry != entries.end();)
    {
        if (sizeOf (entry->first) != size)
        {
            ++entry;
            continue;
        }

        bytes -= bytesOf (entry->second.image);
        entry = entries.erase (entry);
    }
}
