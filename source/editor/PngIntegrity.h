#pragma once

#include <cstddef>
#include <cstdint>

/** Checks that a block of bytes is a whole PNG file: the signature, then
    chunks whose lengths stay inside the block and whose checksums match,
    ending with IEND.

    JUCE's PNG reader, built against the system's libpng as here, does not
    survive libpng's error path: a damaged or cut-off PNG takes the process
    down instead of giving an empty image. Data that fails this check is
    therefore never handed to it. */
struct PngIntegrity
{
    static bool isIntact (const void* data, size_t numBytes) noexcept;

    /** The PNG chunk checksum: CRC-32 of a chunk's type and data. */
    static uint32_t checksum (const void* bytes, size_t length) noexcept;
};
