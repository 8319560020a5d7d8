/*
 * Walks a PNG byte block chunk by chunk, checking each length against the bytes left and each
 * CRC-32 against the stored one. The block is accepted only on reaching an intact IEND chunk.
 */
#include "PngIntegrity.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace
{
constexpr unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

// This is the table for the byte-at-a-time CRC: entry n is n run through eight shift-and-xor steps
// with the reflected polynomial.
std::array<uint32_t, 256> makeCrcTable() noexcept
{
    std::array<uint32_t, 256> table{};

    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t c = n;

        for (int k = 0; k < 8; ++k)
            c = (c & 1u) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;

        table[n] = c;
    }

    return table;
}

uint32_t readBigEndian (const unsigned char* bytes) noexcept
{
    return ((uint32_t)bytes[0] << 24) | ((uint32_t)bytes[1] << 16) | ((uint32_t)bytes[2] << 8) | bytes[3];
}
} // namespace

uint32_t PngIntegrity::checksum (const void* data, size_t length) noexcept
{
    // The table is built once, on the first call.
    static const auto table = makeCrcTable();
    const auto* bytes = static_cast<const unsigned char*> (data);
    uint32_t c = 0xffffffffu;

    for (size_t i = 0; i < length; ++i)
        c = table[(c ^ bytes[i]) & 0xffu] ^ (c >> 8);

    return c ^ 0xffffffffu;
}

bool PngIntegrity::isIntact (const void* data, size_t numBytes) noexcept
{
    const auto* bytes = static_cast<const unsigned char*> (data);

    if (bytes == nullptr || numBytes < sizeof (signature) ||
        std::memcmp (bytes, signature, sizeof (signature)) != 0)
        return false;

    size_t position = sizeof (signature);

    // Each chunk: length (4), type (4), data (length), checksum (4).
    while (numBytes - position >= 12)
    {
        const size_t length = readBigEndian (bytes + position);

        // The bound is written as a subtraction so that a huge length cannot overflow. For
        // example, with 100 bytes left, a chunk may hold at most 88 bytes of data.
        if (length > numBytes - position - 12)
            return false;

        const auto* typeAndData = bytes + position + 4;

        if (checksum (typeAndData, 4 + length) != readBigEndian (typeAndData + 4 + length))
            return false;

        if (std::memcmp (typeAndData, "IEND", 4) == 0)
            return true;

        position += 12 + length;
    }

    // The check fails if the bytes run out before IEND, including when the trailing bytes are too
    // few to hold a chunk.
    return false;
}
