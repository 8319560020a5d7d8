#include "BoundedJson.h"

namespace YAV
{

juce::var BoundedJson::parse (const juce::String& text)
{
    if (!staysWithinLimits (text))
        return {};

    return juce::JSON::parse (text);
}

// Counts outside string literals only; the parser reads no numbers inside them.
bool BoundedJson::staysWithinLimits (const juce::String& text)
{
    auto inString = false;
    auto escaped = false;
    auto depth = 0;
    auto digitRun = 0;
    auto inExponent = false;
    juce::juce_wchar previous = 0;

    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;

            continue;
        }

        if (juce::CharacterFunctions::isDigit (c))
        {
            if (digitRun == 0)
                inExponent = previous == 'e' || previous == 'E' || previous == '+' || previous == '-';

            if (++digitRun > (inExponent ? maxExponentDigits : maxDigitRun))
                return false;
        }
        else
        {
            digitRun = 0;

            if (c == '"')
                inString = true;
            else if ((c == '[' || c == '{') && ++depth > maxNestingDepth)
                return false;
            else if (c == ']' || c == '}')
                --depth;
        }

        // A sign belongs to an exponent only right after its 'e'.
        if ((c == '+' || c == '-') && previous != 'e' && previous != 'E')
            previous = ' ';
        else
            previous = c;
    }

    return true;
}

} // namespace YAV
