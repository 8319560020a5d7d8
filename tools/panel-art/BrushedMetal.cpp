/*
 * Paints brushed metal. Each row gets its own smoothed noise, a per-row shade and per-pixel grain,
 * and their sum brightens or darkens the base colour. A seeded juce::Random draws every value in a
 * fixed order, so the same seed and area always give the same pixels.
 */
#include "BrushedMetal.h"

#include <vector>

void BrushedMetal::fill (juce::Image& image, juce::Rectangle<int> area, juce::Colour base,
                         float streakStrength, juce::int64 seed)
{
    area = area.getIntersection (image.getBounds());

    if (area.isEmpty())
        return;

    juce::Random random (seed);
    juce::Image::BitmapData pixels (image, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                    juce::Image::BitmapData::readWrite);

    const int width = area.getWidth();
    constexpr int streakLength = 48;
    // The noise is one window longer than the row, so the sliding 48-sample sum has a full window
    // at every x.
    std::vector<float> noise ((size_t)(width + streakLength));
    std::vector<float> streak ((size_t)width);

    for (int y = 0; y < area.getHeight(); ++y)
    {
        // A running mean of white noise along the row gives long, soft streaks.
        for (auto& n : noise)
            n = random.nextFloat() * 2.0f - 1.0f;

        float sum = 0.0f;

        for (int i = 0; i < streakLength; ++i)
            sum += noise[(size_t)i];

        for (int x = 0; x < width; ++x)
        {
            // Dividing by the square root of 48, about 6.9, keeps the sum's spread near that of a
            // single noise sample.
            streak[(size_t)x] = sum / std::sqrt ((float)streakLength);
            sum += noise[(size_t)(x + streakLength)] - noise[(size_t)x];
        }

        const float rowShade = (random.nextFloat() - 0.5f) * 0.35f;

        for (int x = 0; x < width; ++x)
        {
            const float grain = (random.nextFloat() - 0.5f) * 0.25f;
            const float shade = (streak[(size_t)x] * 0.5f + rowShade + grain) * streakStrength;
            // Brighter and darker take the same magnitude, so a shade of zero leaves the base
            // colour unchanged.
            const auto colour = shade >= 0.0f ? base.brighter (shade) : base.darker (-shade);
            pixels.setPixelColour (x, y, colour);
        }
    }
}
