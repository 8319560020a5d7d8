#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <initializer_list>

namespace YAV
{

/** Parses the unit's data texts, which arrive from anyone on the network.

    No other parser sees them: this one accepts exactly strict JSON (double
    quoted strings, numbers as the grammar writes them, true, false and null)
    and nothing more, walks the text without recursion and refuses the whole
    text at the first limit below that it exceeds. The unit's data holds small
    numbers two levels deep, so texts beyond these limits are no data of a
    unit and are refused like text that does not parse.

    Only members whose names the caller lists are kept; any other member is
    read and checked like the rest and then dropped. No name from the text
    becomes a juce::Identifier: those are pooled for the whole process, and
    the names a sender may invent are unlimited.

    The result has the framework's JSON shapes: a DynamicObject per object,
    an array of vars per array, int for integers that fit, int64 for larger
    ones, double for numbers with a fraction or an exponent, void for null.

    As the framework's parser does, it reads one object or array from the
    start of the text and ignores whatever follows it: the receiver's knobs
    text carries two characters after its closing brace.
*/
struct BoundedJson
{
    /** The largest datagram, every byte taken as a character of up to two
        UTF-8 bytes. */
    static constexpr size_t maxTextBytes = 2 * 65536;

    static constexpr int maxNestingDepth = 8;

    /** Digits of a number's integer part, and of its fraction: every integer
        fits 64 bits with room to spare. */
    static constexpr int maxDigitRun = 15;

    /** Digits of an exponent. */
    static constexpr int maxExponentDigits = 3;

    /** UTF-8 bytes of a string or a member name after its escapes are read. */
    static constexpr int maxStringBytes = 1024;

    /** Values and member names in the whole text, containers included. */
    static constexpr int maxElements = 4096;

    /** The parsed object or array, holding at every level only the members
        named in keptMembers, or a void var when the text is not strict JSON
        of that kind or exceeds a limit. */
    static juce::var parse (const juce::String& text, std::initializer_list<juce::Identifier> keptMembers);
};

} // namespace YAV
