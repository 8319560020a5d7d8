#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

/** A film strip whose frames are decoded the first time something reads
    them, instead of all at once.

    Decoding a whole strip of 180 frames costs far more than the few frames a
    panel shows: the first editor of a process would wait for all of it. The
    panel's generator writes its strip so that each frame can be inflated on
    its own (one IDAT chunk per frame, the stream flushed between frames, no
    filter reaching into the frame above) and marks that layout with a
    private "orFS" chunk; any other PNG reader still sees a plain PNG.

    The image this returns behaves like any other: a read of some rows (a
    BitmapData, which every drawing of the image goes through) first decodes
    the frames those rows belong to. A frame whose bytes are damaged is left
    transparent, so it draws nothing. */
struct FramedPngImage
{
    /** The strip, or an invalid image when the data is not a whole PNG laid
        out as above (the caller then decodes it the ordinary way). The image
        reads the data in place, so the data must outlive it, as embedded
        resources do. */
    static juce::Image load (const void* data, size_t numBytes);

    /** True for an image that load() made. */
    static bool isFramed (const juce::Image& image);

    /** How many frames of the strip have been decoded so far; 0 for any
        image that load() did not make. */
    static int countDecodedFrames (const juce::Image& image);
};
