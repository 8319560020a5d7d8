#pragma once

#include <juce_core/juce_core.h>

namespace YAV
{

/** Parses the unit's data texts, which arrive from anyone on the network, with
    the framework's JSON parser after refusing what that parser cannot take
    safely.

    Its integer and exponent arithmetic overflows on long digit runs, and it
    recurses once per nesting level. The unit's data holds small numbers two
    levels deep, so texts with longer numbers or deeper nesting than below are
    no data of a unit and are refused whole, like text that does not parse.
*/
struct BoundedJson
{
    /** Digits in a row, in an integer part or a fraction. */
    static constexpr int maxDigitRun = 15;

    /** Digits of an exponent. */
    static constexpr int maxExponentDigits = 3;

    static constexpr int maxNestingDepth = 8;

    /** The parsed value, or a void var when the text exceeds a limit or does
        not parse. */
    static juce::var parse (const juce::String& text);

    static bool staysWithinLimits (const juce::String& text);
};

} // namespace YAV
