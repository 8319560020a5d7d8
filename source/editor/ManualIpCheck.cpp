/*
 * Classifies a typed unit address: text equal to the current address is ignored, and otherwise
 * only four dot-separated decimal parts pass.
 */
#include "ManualIpCheck.h"

namespace
{
constexpr int longestAddress = 15; // "255.255.255.255"

bool isAddressPart (const juce::String& part)
{
    if (part.isEmpty() || part.length() > 3 || !part.containsOnly ("0123456789"))
        return false;

    // "0" is taken, "01" is refused.
    if (part.length() > 1 && part[0] == '0')
        return false;

    return part.getIntValue() <= 255;
}
} // namespace

ManualIpCheck::Verdict ManualIpCheck::check (const juce::String& typed, const juce::String& currentIp)
{
    if (typed == currentIp)
        return Verdict::ignore;

    return isDottedIpv4 (typed) ? Verdict::connect : Verdict::refuse;
}

bool ManualIpCheck::isDottedIpv4 (const juce::String& text)
{
    if (text.length() > longestAddress)
        return false;

    juce::StringArray parts;
    // Empty tokens are kept, so "1..2.3" and a trailing dot fail the count or the part check.
    parts.addTokens (text, ".", {});

    if (parts.size() != 4)
        return false;

    for (const auto& part : parts)
        if (!isAddressPart (part))
            return false;

    return true;
}
