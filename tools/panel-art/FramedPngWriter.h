#pragma once

#include <juce_graphics/juce_graphics.h>

/** Writes a film strip as a PNG that any decoder reads, laid out so that each
    frame can also be decoded on its own: every frame's rows go into one IDAT
    chunk of their own, the compressed stream is flushed (dictionary reset,
    byte-aligned) at each frame boundary, and a frame's first row never refers
    to the row above it. A private chunk ("orFS": frame height and frame count,
    32-bit big-endian) says that the file keeps this promise; the editor reads
    the frames it shows one by one instead of the whole strip at once. */
namespace FramedPngWriter
{
/** The chunk that marks the layout. Ancillary, private and unsafe to copy:
    a program that rewrites the picture data must drop it. */
constexpr char chunkType[] = "orFS";

/** False when the file cannot be written or the strip's height is not a
    whole number of frames. */
bool write (const juce::Image& strip, int frameHeight, const juce::File& file);
} // namespace FramedPngWriter
