#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace YAV
{

/** Turns bytes from outside the program (network replies, files) into text
    without trusting them.

    The framework's UTF-8 conversion sizes a string by the re-encoded length but
    copies the raw bytes, and steps past the terminator after a lead byte at the
    end; its own validity test lets overlong forms through. So no byte reaches
    a juce::String before it has passed the strict test here, or is taken one
    byte per character.
*/
struct UntrustedText
{
    /** Well-formed UTF-8 only: shortest forms, no surrogates, nothing above
        U+10FFFF, no sequence cut short, no zero byte. */
    static bool isStrictUtf8 (const char* data, size_t numBytes);

    /** Each byte is the character of the same code (ISO 8859-1). */
    static juce::String fromLatin1 (const char* data, size_t numBytes);

    /** The text up to the first zero byte: UTF-8 when it is strictly valid,
        otherwise one character per byte, so that whatever arrives is kept as
        valid text. */
    static juce::String decode (const char* data, size_t numBytes);

    /** Bytes that passed isStrictUtf8, as text. */
    static juce::String fromValidUtf8 (const char* data, size_t numBytes);
};

} // namespace YAV
