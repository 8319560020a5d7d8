/*
 * Reads a PNG laid out as one IDAT chunk per frame and returns an image whose pixel data decodes
 * each frame only when its rows are first read. readLayout walks the chunk list once, checking
 * headers and bounds and recording each frame's chunk. FramedPixelData keeps a cleared software
 * image and a per-frame decoded flag under a lock. Every read path (bitmap data, drawing context,
 * clone) goes through decodeRows, which checks the frame's checksum, inflates it, undoes the row
 * filters and writes premultiplied ARGB pixels.
 */
#include "FramedPngImage.h"

#include "PngIntegrity.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
constexpr int bytesPerPixel = 4;

// Generous bounds: a strip larger than this is not one of ours.
constexpr uint32_t largestSide = 1u << 16;
// Bytes one frame inflates to, filter bytes included, which bounds the buffer decodeFrame
// allocates.
constexpr uint64_t largestFrameBytes = 1u << 26;
// Cap on width times the whole strip's height, which bounds the cleared image made for the strip.
constexpr uint64_t largestPixelCount = 1u << 25;

uint32_t readBigEndian (const unsigned char* bytes) noexcept
{
    return ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) | ((uint32_t)bytes[2] << 8) | bytes[3];
}

struct Chunk
{
    const unsigned char* type; // followed by the data and the checksum
    size_t length;

    const unsigned char* data() const noexcept { return type + 4; }
    bool is (const char* name) const noexcept { return std::memcmp (type, name, 4) == 0; }
    bool isIntact() const noexcept
    {
        // The check covers the type and the data, 4 + length bytes, and is stored big-endian right
        // after the data.
        return PngIntegrity::checksum (type, 4 + length) == readBigEndian (data() + length);
    }
};

/** Where the strip's frames are and how large they are. */
struct Layout
{
    int width = 0, frameHeight = 0, frameCount = 0;
    // Each frame's IDAT chunk in file order, pointing into the loaded bytes.
    std::vector<Chunk> frames;
};

/** Reads the chunk list; every chunk but the frames' is checked here, each
    frame's when it is decoded. */
bool readLayout (const unsigned char* bytes, size_t numBytes, Layout& layout)
{
    if (bytes == nullptr || numBytes < sizeof (signature) ||
        std::memcmp (bytes, signature, sizeof (signature)) != 0)
        return false;

    uint32_t height = 0;
    bool sawHeader = false, sawLayout = false;

    // Each chunk takes 12 bytes beyond its data (length, type, checksum). The condition keeps
    // numBytes - position at 12 or more, so the subtraction below cannot wrap.
    for (size_t position = sizeof (signature); numBytes - position >= 12;)
    {
        const Chunk chunk{ bytes + position + 4, readBigEndian (bytes + position) };

        if (chunk.length > numBytes - position - 12)
            return false;

        position += 12 + chunk.length;

        if (chunk.is ("IDAT"))
        {
            // Frame chunks are only recorded here, and their checksum waits for decodeFrame, so
            // load stays cheap.
            layout.frames.push_back (chunk);
            continue;
        }

        if (!chunk.isIntact())
            return false;

        if (chunk.is ("IHDR"))
        {
            const auto* d = chunk.data();
            const unsigned char rgba8[] = { 8, 6, 0, 0, 0 };

            // After width and height, the remaining five header bytes must equal rgba8, the one
            // form decodeFrame reads at four bytes per pixel.
            if (chunk.length != 13 || std::memcmp (d + 8, rgba8, sizeof (rgba8)) != 0)
                return false;

            layout.width = (int)readBigEndian (d);
            height = readBigEndian (d + 4);
            // Unsigned wrap makes a side of 0 fail because 0 - 1 is the largest uint32_t; only
            // sides 1 to 65536 pass.
            sawHeader = readBigEndian (d) - 1 < largestSide && height - 1 < largestSide;
        }
        else if (chunk.is ("orFS") && chunk.length == 8)
        {
            // Frame height, then frame count, both big-endian; any other chunk length leaves
            // sawLayout false.
            layout.frameHeight = (int)readBigEndian (chunk.data());
            layout.frameCount = (int)readBigEndian (chunk.data() + 4);
            sawLayout = true;
        }
        else if (chunk.is ("IEND"))
        {
            // Each inflated row is one filter byte plus width * 4, so width 100 and frame height
            // 50 give 401 * 50 = 20050 bytes.
            const auto frameBytes =
                ((uint64_t)layout.width * bytesPerPixel + 1) * (uint64_t)layout.frameHeight;

            // The frames must tile the height exactly and match the IDAT count: height 9000 with
            // frame height 50 needs 180 frames and 180 chunks.
            return sawHeader && sawLayout && layout.frameHeight > 0 && layout.frameCount > 0 &&
                   (uint64_t)layout.frameHeight * (uint64_t)layout.frameCount == height &&
                   frameBytes <= largestFrameBytes && (uint64_t)layout.width * height <= largestPixelCount &&
                   layout.frames.size() == (size_t)layout.frameCount;
        }
    }

    return false;
}

int paeth (int a, int b, int c) noexcept
{
    // Picks whichever of left, above and upper left is closest to left + above - upper left, with
    // ties going to left, then to above.
    const int p = a + b - c;
    const int pa = std::abs (p - a), pb = std::abs (p - b), pc = std::abs (p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

/** Undoes a row's PNG filter in place; the row above is null for a frame's
    first row. False for an unknown filter, or one that needs the row above
    where the frame has none. */
bool unfilter (int filter, unsigned char* row, const unsigned char* above, size_t length) noexcept
{
    // A frame's first row may use no filter or the left-byte filter only, so no frame depends on
    // the frame above it.
    if (above == nullptr && filter > 1)
        return false;

    for (size_t i = 0; i < length; ++i)
    {
        // Bytes to the left are already restored, since the loop runs left to right in place; the
        // pixel to the left is 4 bytes back.
        const int a = i >= bytesPerPixel ? row[i - bytesPerPixel] : 0;
        const int b = above != nullptr ? above[i] : 0;
        const int c = above != nullptr && i >= bytesPerPixel ? above[i - bytesPerPixel] : 0;

        switch (filter)
        {
            case 0:
                break;
            case 1:
                row[i] = (unsigned char)(row[i] + a);
                break;
            case 2:
                row[i] = (unsigned char)(row[i] + b);
                break;
            case 3:
                row[i] = (unsigned char)(row[i] + (a + b) / 2);
                break;
            case 4:
                row[i] = (unsigned char)(row[i] + paeth (a, b, c));
                break;
            default:
                return false;
        }
    }

    return true;
}

/** The strip's pixels, decoded frame by frame as rows are first asked for. */
class FramedPixelData : public juce::ImagePixelData
{
public:
    explicit FramedPixelData (Layout frameLayout)
        : juce::ImagePixelData (juce::Image::ARGB, frameLayout.width,
                                frameLayout.frameHeight * frameLayout.frameCount)
        , layout (std::move (frameLayout))
        , decoded ((size_t)layout.frameCount, false)
        // Cleared and untouched: the pages of frames never shown are never
        // made resident.
        , pixels (juce::Image::ARGB, width, height, true, juce::SoftwareImageType())
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // Drawing into the image may touch any row, so every frame is decoded first.
        decodeRows (0, height);
        return pixels.getPixelData()->createLowLevelContext();
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // Only frames overlapping rows y to y + bitmap.height - 1 are decoded.
        decodeRows (y, bitmap.height);
        pixels.getPixelData()->initialiseBitmapData (bitmap, x, y, mode);
    }

    Ptr clone() override
    {
        decodeRows (0, height);
        // The copy is plain software pixel data with every frame decoded, no longer decoded
        // lazily.
        return pixels.createCopy().getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override
    {
        return std::make_unique<juce::SoftwareImageType>();
    }

    int countDecoded() const
    {
        const juce::ScopedLock lock (decodeLock);
        return (int)std::count (decoded.begin(), decoded.end(), true);
    }

private:
    void decodeRows (int firstRow, int numRows)
    {
        // With frame height 50, rows 120 to 159 give frames 2 and 3; rows out of range clamp to
        // the first or last frame.
        const auto first = juce::jlimit (0, layout.frameCount - 1, firstRow / layout.frameHeight);
        const auto last =
            juce::jlimit (0, layout.frameCount - 1, (firstRow + numRows - 1) / layout.frameHeight);
        const juce::ScopedLock lock (decodeLock);

        for (int frame = first; frame <= last; ++frame)
        {
            if (!decoded[(size_t)frame])
            {
                decodeFrame (frame);
                // Set even when decoding failed, so a damaged frame stays clear and is not tried
                // again.
                decoded[(size_t)frame] = true;
            }
        }
    }

    void decodeFrame (int frame)
    {
        const auto& chunk = layout.frames[(size_t)frame];

        // A damaged chunk leaves the frame as it was cleared at construction: transparent.
        if (!chunk.isIntact())
            return;

        const auto rowLength = (size_t)width * bytesPerPixel;
        std::vector<unsigned char> filtered ((rowLength + 1) * (size_t)layout.frameHeight);

        if (!inflateFrame (frame, chunk, filtered))
            return;

        juce::Image::BitmapData out (pixels, 0, frame * layout.frameHeight, width, layout.frameHeight,
                                     juce::Image::BitmapData::writeOnly);
        const unsigned char* above = nullptr;

        for (int y = 0; y < layout.frameHeight; ++y)
        {
            auto* row = filtered.data() + (size_t)y * (rowLength + 1);

            // row[0] is the filter type, and the bytes after it are restored in place.
            if (!unfilter (row[0], row + 1, above, rowLength))
            {
                // Nothing half-drawn: the frame stays clear.
                for (int clearRow = 0; clearRow < layout.frameHeight; ++clearRow)
                    std::memset (out.getLinePointer (clearRow), 0, rowLength);

                return;
            }

            auto* line = out.getLinePointer (y);

            for (int x = 0; x < width; ++x)
            {
                const auto* rgba = row + 1 + (size_t)x * bytesPerPixel;
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (line + (size_t)x * (size_t)out.pixelStride);
                // The source holds R, G, B, A, while JUCE's ARGB images keep premultiplied colour.
                pixel->setARGB (rgba[3], rgba[0], rgba[1], rgba[2]);
                pixel->premultiply();
            }

            // The next row's filter reads this restored row, not its filtered bytes.
            above = row + 1;
        }
    }

    /** Inflates one frame's chunk: raw deflate data, after the stream's
        two-byte header in the first frame. True when it gave exactly one
        frame's rows. */
    bool inflateFrame (int frame, const Chunk& chunk, std::vector<unsigned char>& out) const
    {
        // The first frame's chunk starts the zlib stream with its two-byte header; later chunks
        // continue it with raw deflate data.
        const size_t skip = frame == 0 ? 2 : 0;

        if (chunk.length < skip)
            return false;

        juce::GZIPDecompressorInputStream inflater (
            new juce::MemoryInputStream (chunk.data() + skip, chunk.length - skip, false), true,
            juce::GZIPDecompressorInputStream::deflateFormat);

        // A short read means truncated or bad data, and the frame is then left clear.
        return inflater.read (out.data(), (int)out.size()) == (int)out.size();
    }

    const Layout layout;
    std::vector<bool> decoded;
    juce::Image pixels;
    juce::CriticalSection decodeLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FramedPixelData)
};
} // namespace

juce::Image FramedPngImage::load (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    Layout layout;

    if (!readLayout (bytes, numBytes, layout))
        return {};

    return juce::Image (juce::ImagePixelData::Ptr (new FramedPixelData (std::move (layout))));
}

bool FramedPngImage::isFramed (const juce::Image& image)
{
    // An image with no pixel data also gives false.
    return dynamic_cast<FramedPixelData*> (image.getPixelData()) != nullptr;
}

int FramedPngImage::countDecodedFrames (const juce::Image& image)
{
    if (auto* framed = dynamic_cast<FramedPixelData*> (image.getPixelData()))
        return framed->countDecoded();

    return 0;
}
