/*
 * Turns stored parameter texts into values a parameter can hold. readNumber refuses texts whose
 * exponent is too long for the framework's reading. toLegal turns NaN into 0, clamps to the range
 * and snaps to steps, and toNormalised maps that result onto 0..1. isFiniteNumber is a stricter
 * check of the written form alone.
 */
#include "StoredParameterValue.h"

#include <cmath>

namespace YAV
{

double StoredParameterValue::readNumber (const juce::String& text)
{
    constexpr int maxExponentDigits = 4;

    // Any 'e' or 'E' followed by more than four digits makes the whole text 0, e.g. "1e00005".
    // "1e9999" passes here and reads as infinity, which toLegal then clamps.
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        if (*p != 'e' && *p != 'E')
            continue;

        auto digits = p + 1;

        if (*digits == '+' || *digits == '-')
            ++digits;

        int count = 0;

        for (; digits.isDigit(); ++digits)
            if (++count > maxExponentDigits)
                return 0.0;
    }

    return text.getDoubleValue();
}

bool StoredParameterValue::isFiniteNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    const auto skipDigits = [&p]
    {
        int count = 0;

        for (; p.isDigit(); ++p)
            ++count;

        return count;
    };

    if (*p == '+' || *p == '-')
        ++p;

    auto digits = skipDigits();

    if (*p == '.')
    {
        ++p;
        digits += skipDigits();
    }

    // A sign or a dot alone, such as "-.", has no digits and is refused.
    if (digits == 0)
        return false;

    if (*p == 'e' || *p == 'E')
    {
        ++p;

        if (*p == '+' || *p == '-')
            ++p;

        const auto exponentDigits = skipDigits();

        if (exponentDigits == 0 || exponentDigits > 4)
            return false;
    }

    // Any character left over fails the check. "1e999" has the right form but an infinite value,
    // so it is refused.
    return p.isEmpty() && std::isfinite (text.getDoubleValue());
}

float StoredParameterValue::toLegal (const juce::RangedAudioParameter& parameter,
                                     const juce::String& storedText)
{
    const auto& range = parameter.getNormalisableRange();
    auto storedValue = readNumber (storedText);

    // An infinity is only out of range.
    if (std::isnan (storedValue))
        storedValue = 0.0;

    // The value is clamped as a double before narrowing, so 1e300 or infinity becomes range.end
    // instead of a float infinity.
    const auto inRange = (float)juce::jlimit ((double)range.start, (double)range.end, storedValue);
    return range.snapToLegalValue (inRange);
}

float StoredParameterValue::toNormalised (const juce::RangedAudioParameter& parameter,
                                          const juce::String& storedText)
{
    return parameter.getNormalisableRange().convertTo0to1 (toLegal (parameter, storedText));
}

} // namespace YAV
