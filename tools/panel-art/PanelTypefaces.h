#pragma once

#include <juce_graphics/juce_graphics.h>

/** The two weights of the typeface the panel's print is set in, loaded from
    font files. */
struct PanelTypefaces
{
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr bold;

    /** Loads both files; returns false (and leaves a message) when one cannot
        be read or is not a font. */
    bool load (const juce::File& regularFile, const juce::File& boldFile, juce::String& error);

    /** Loads both weights from font files in memory (which need not outlive
        the typefaces); false when either is not a font. */
    bool load (const void* regularData, size_t regularSize, const void* boldData, size_t boldSize);

    juce::Font font (float height, bool isBold, float tracking = 0.0f) const;
};
