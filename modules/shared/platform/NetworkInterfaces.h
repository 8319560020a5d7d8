#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace YAV
{

/** One IPv4 address of this computer, as the discovery sweep needs it.
    Addresses and masks are in host byte order. */
struct Ipv4InterfaceRow
{
    juce::uint32 address = 0;
    juce::uint32 mask = 0;

    /** Whether the interface carries broadcasts at all. */
    bool broadcastFlag = false;

    /** Whether a network adapter lists this address. The loopback address is
        never listed, so it is never probed. */
    bool listedByAdapter = false;
};

/** The computer's IPv4 address table.

    Windows: the IP Helper's address table, each row matched against the
    adapter list. Elsewhere: getifaddrs, where an interface that is up and not
    loopback stands for an adapter.
*/
struct NetworkInterfaces
{
    /** Fills rows in the system's order; false when the table could not be read. */
    static bool readIpv4Table (std::vector<Ipv4InterfaceRow>& rows);

    /** Reads dotted decimal text number by number, as adapter lists write it;
        false for text that is not four numbers 0..255. */
    static bool parseDottedAddress (const char* text, juce::uint32& hostOrderAddress);

    /** Four numbers 0..255 without leading zeros, joined by ".". */
    static juce::String toDottedText (juce::uint32 hostOrderAddress);

    /** The address that text names, written as toDottedText does, or the empty
        text when it is not dotted IPv4. Only such text is handed to a socket:
        a host name would be looked up, unbounded by any time-out of ours. */
    static juce::String canonicalDottedAddress (const juce::String& text);
};

} // namespace YAV
