/*
 * Loads the panel's regular and bold typefaces, either from font files or from font data in
 * memory, and then builds fonts of either weight at a given height and tracking.
 */
#include "PanelTypefaces.h"

namespace
{
juce::Typeface::Ptr loadTypeface (const juce::File& file, juce::String& error)
{
    juce::MemoryBlock data;

    // An empty file fails here too, so createSystemTypefaceFor is never called with no data.
    if (!file.loadFileAsData (data) || data.isEmpty())
    {
        error = "cannot read " + file.getFullPathName();
        return {};
    }

    auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

    if (typeface == nullptr)
        error = "not a font: " + file.getFullPathName();

    return typeface;
}
} // namespace

bool PanelTypefaces::load (const void* regularData, size_t regularSize, const void* boldData, size_t boldSize)
{
    regular = juce::Typeface::createSystemTypefaceFor (regularData, regularSize);
    bold = juce::Typeface::createSystemTypefaceFor (boldData, boldSize);
    return regular != nullptr && bold != nullptr;
}

bool PanelTypefaces::load (const juce::File& regularFile, const juce::File& boldFile, juce::String& error)
{
    regular = loadTypeface (regularFile, error);
    // Both files are always tried, so when both fail, the bold file's message replaces the regular
    // one's in error.
    bold = loadTypeface (boldFile, error);
    return regular != nullptr && bold != nullptr;
}

juce::Font PanelTypefaces::font (float height, bool isBold, float tracking) const
{
    juce::Font f (isBold ? bold : regular);
    f.setHeight (height);
    f.setExtraKerningFactor (tracking);
    return f;
}
