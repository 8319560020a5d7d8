#include "UntrustedText.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace YAV
{

namespace
{
// Number of continuation bytes after lead byte c, and the smallest code point a
// sequence of that length may carry; -1 for a byte that cannot start one.
int continuationBytesAfter (juce::uint8 c, juce::uint32& smallest)
{
    if (c < 0x80)
        return 0;

    if (c >= 0xc2 && c <= 0xdf)
    {
        smallest = 0x80;
        return 1;
    }

    if (c >= 0xe0 && c <= 0xef)
    {
        smallest = 0x800;
        return 2;
    }

    if (c >= 0xf0 && c <= 0xf4)
    {
        smallest = 0x10000;
        return 3;
    }

    return -1;
}
} // namespace

bool UntrustedText::isStrictUtf8 (const char* data, size_t numBytes)
{
    if (data == nullptr)
        return numBytes == 0;

    const auto* bytes = reinterpret_cast<const juce::uint8*> (data);

    for (size_t i = 0; i < numBytes;)
    {
        const auto lead = bytes[i++];

        if (lead == 0)
            return false;

        juce::uint32 smallest = 0;
        const auto extra = continuationBytesAfter (lead, smallest);

        if (extra < 0 || (size_t)extra > numBytes - i)
            return false;

        if (extra == 0)
            continue;

        juce::uint32 codePoint = lead & (0x3fu >> extra);

        for (int k = 0; k < extra; ++k)
        {
            const auto next = bytes[i++];

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
    }

    return true;
}

juce::String UntrustedText::fromLatin1 (const char* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0)
        return {};

    const auto* first = reinterpret_cast<const juce::uint8*> (data);
    const auto* last = first + numBytes;

    // A zero byte would end the framework's text there anyway.
    last = std::find (first, last, (juce::uint8)0);

    if (std::all_of (first, last, [] (juce::uint8 c) { return c < 0x80; }))
        return juce::String (juce::CharPointer_ASCII (data), (size_t)(last - first));

    std::vector<juce::juce_wchar> wide (first, last);
    wide.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (wide.data()));
}

juce::String UntrustedText::decode (const char* data, size_t numBytes)
{
    if (data == nullptr)
        return {};

    const auto* end = static_cast<const char*> (std::memchr (data, 0, numBytes));
    const auto length = end != nullptr ? (size_t)(end - data) : numBytes;

    if (!isStrictUtf8 (data, length))
        return fromLatin1 (data, length);

    return fromValidUtf8 (data, length);
}

// The framework reads one byte past the end of a range it converts, so the
// text gets its terminating zero first.
juce::String UntrustedText::fromValidUtf8 (const char* data, size_t numBytes)
{
    const std::string terminated (data, numBytes);
    return juce::String (juce::CharPointer_UTF8 (terminated.c_str()));
}

} // namespace YAV
