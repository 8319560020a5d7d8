#pragma once

#include <juce_core/juce_core.h>

/** Decides what a typed unit address leads to. Only a plain dotted IPv4
    address (four decimal parts of 0 to 255, no leading zeros, nothing else)
    is taken: anything else would unbind the current unit for an address no
    unit can have. */
class ManualIpCheck
{
public:
    enum class Verdict
    {
        connect, // a new, valid address
        refuse,  // not an address: tell the user
        ignore   // the address already in use (or empty while none is)
    };

    static Verdict check (const juce::String& typed, const juce::String& currentIp);

    static bool isDottedIpv4 (const juce::String& text);

private:
    ManualIpCheck() = delete;
};
