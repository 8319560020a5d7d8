/*
 * Writes a film strip as an RGBA PNG assembled by hand with zlib: signature, IHDR, the layout
 * chunk, one IDAT per frame, then IEND. Rows are read frame by frame as straight RGBA bytes and
 * filtered with the cheapest PNG filter. A frame's filtered rows go through one shared deflate
 * stream, fully flushed at each frame boundary and finished after the last frame. appendChunk
 * wraps each piece with its length and CRC.
 */
#include "FramedPngWriter.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
using Bytes = std::vector<std::uint8_t>;

void appendBigEndian (Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back ((std::uint8_t) (value >> shift));
}

void appendChunk (Bytes& out, const char* type, const Bytes& data)
{
    // The CRC covers the type and the data but not the length, as PNG requires, so typeStart marks
    // where it begins.
    appendBigEndian (out, (std::uint32_t)data.size());
    const auto typeStart = out.size();
    out.insert (out.end(), type, type + 4);
    out.insert (out.end(), data.begin(), data.end());
    const auto crc = crc32 (0L, out.data() + typeStart, (uInt)(out.size() - typeStart));
    appendBigEndian (out, (std::uint32_t)crc);
}

/** One row of straight (not premultiplied) RGBA bytes. */
Bytes rowBytes (const juce::Image::BitmapData& pixels, int y)
{
    Bytes row ((size_t)pixels.width * 4);

    for (int x = 0; x < pixels.width; ++x)
    {
        const auto colour = pixels.getPixelColour (x, y);
        auto* p = row.data() + (size_t)x * 4;
        p[0] = colour.getRed();
        p[1] = colour.getGreen();
        p[2] = colour.getBlue();
        p[3] = colour.getAlpha();
    }

    return row;
}

int paeth (int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    // Ties go to a and then b, the order the PNG Paeth predictor prescribes.
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

/** The row filtered with each of the five PNG filters; the one whose bytes
    are smallest as signed values wins (the usual heuristic). A frame's first
    row may use only None and Sub, which read nothing above it. */
Bytes filterRow (const Bytes& row, const Bytes* above)
{
    constexpr size_t bpp = 4;
    const int numFilters = above != nullptr ? 5 : 2;
    Bytes best;
    long bestCost = -1;

    for (int filter = 0; filter < numFilters; ++filter)
    {
        Bytes out (row.size() + 1);
        out[0] = (std::uint8_t)filter;
        long cost = 0;

        for (size_t i = 0; i < row.size(); ++i)
        {
            const int a = i >= bpp ? row[i - bpp] : 0;
            const int b = above != nullptr ? (*above)[i] : 0;
            const int c = above != nullptr && i >= bpp ? (*above)[i - bpp] : 0;
            const int predicted = filter == 0   ? 0
                                  : filter == 1 ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                                : paeth (a, b, c);
            // Subtraction wraps modulo 256: 10 minus a predicted 250 stores 16.
            const auto value = (std::uint8_t) (row[i] - predicted);
            out[i + 1] = value;
            // Each byte costs its distance from zero read as a signed value, so 3 and 253 both
            // cost 3.
            cost += value < 128 ? value : 256 - value;
        }

        // The strict comparison keeps the earlier filter on a tie.
        if (bestCost < 0 || cost < bestCost)
        {
            bestCost = cost;
            best = std::move (out);
        }
    }

    return best;
}

/** Compresses one frame's filtered rows, ending on a full flush (or the end
    of the stream after the last frame). */
bool deflateFrame (z_stream& stream, Bytes& input, bool isLast, Bytes& out)
{
    stream.next_in = input.data();
    stream.avail_in = (uInt)input.size();
    std::array<std::uint8_t, 65536> buffer{};

    for (;;)
    {
        stream.next_out = buffer.data();
        stream.avail_out = (uInt)buffer.size();
        const auto result = deflate (&stream, isLast ? Z_FINISH : Z_FULL_FLUSH);

        if (result == Z_STREAM_ERROR)
            return false;

        out.insert (out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));

        // A full flush is complete only once all input is consumed and the buffer was not filled.
        // A full buffer may leave output pending, so the loop runs again.
        if (isLast ? result == Z_STREAM_END : (stream.avail_in == 0 && stream.avail_out != 0))
            return true;
    }
}
} // namespace

bool FramedPngWriter::write (const juce::Image& strip, int frameHeight, const juce::File& file)
{
    // A 640-row strip with frameHeight 64 passes as 10 frames; frameHeight 60 fails because 640 is
    // not a multiple of 60.
    if (!strip.isValid() || frameHeight <= 0 || strip.getHeight() % frameHeight != 0)
        return false;

    const auto frameCount = strip.getHeight() / frameHeight;
    const juce::Image::BitmapData pixels (strip, juce::Image::BitmapData::readOnly);

    Bytes png{ 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    Bytes header;
    appendBigEndian (header, (std::uint32_t)strip.getWidth());
    appendBigEndian (header, (std::uint32_t)strip.getHeight());
    header.insert (header.end(), { 8, 6, 0, 0, 0 }); // 8-bit RGBA, deflate, no interlace
    appendChunk (png, "IHDR", header);

    Bytes layout;
    appendBigEndian (layout, (std::uint32_t)frameHeight);
    appendBigEndian (layout, (std::uint32_t)frameCount);
    // The layout chunk comes before the first IDAT, so a reader meets it before any picture data.
    appendChunk (png, chunkType, layout);

    z_stream stream{};

    // One stream spans all frames, so its zlib header lands in the first IDAT and its trailer in
    // the last.
    if (deflateInit2 (&stream, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;

    bool ok = true;
    Bytes above;

    for (int frame = 0; frame < frameCount && ok; ++frame)
    {
        Bytes filtered;

        for (int y = frame * frameHeight; y < (frame + 1) * frameHeight; ++y)
        {
            auto row = rowBytes (pixels, y);
            // A frame's first row gets no row above it, even though above still holds the previous
            // frame's last row.
            const auto line = filterRow (row, y == frame * frameHeight ? nullptr : &above);
            filtered.insert (filtered.end(), line.begin(), line.end());
            above = std::move (row);
        }

        Bytes compressed;
        ok = deflateFrame (stream, filtered, frame == frameCount - 1, compressed);
        appendChunk (png, "IDAT", compressed);
    }

    deflateEnd (&stream);
    appendChunk (png, "IEND", {});

    // On failure nothing is written and any existing file is left in place.
    if (!ok)
        return false;

    file.deleteFile();
    return file.replaceWithData (png.data(), png.size());
}
