#include "NetworkInterfaces.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

namespace YAV
{

bool NetworkInterfaces::parseDottedAddress (const char* text, juce::uint32& hostOrderAddress)
{
    if (text == nullptr)
        return false;

    juce::uint32 result = 0;

    for (int part = 0; part < 4; ++part)
    {
        // Every part after the first must follow exactly one dot.
        if (part > 0 && *text++ != '.')
            return false;

        // A part must start with a digit, so empty parts, signs and spaces are refused.
        if (*text < '0' || *text > '9')
            return false;

        juce::uint32 number = 0;

        for (int digits = 0; *text >= '0' && *text <= '9'; ++digits, ++text)
        {
            number = number * 10 + (juce::uint32) (*text - '0');

            // digits counts the digits already read: "0001" fails on its fourth digit although its
            // value is 0, "256" fails on its value, and "010" is taken as 10.
            if (digits >= 3 || number > 255)
                return false;
        }

        result = (result << 8) | number;
    }

    // Text after the fourth number is refused, such as "1.2.3.4.5" or a trailing space.
    if (*text != 0)
        return false;

    hostOrderAddress = result;
    return true;
}

juce::String NetworkInterfaces::toDottedText (juce::uint32 address)
{
    return juce::String ((address >> 24) & 0xff) + "." + juce::String ((address >> 16) & 0xff) + "." +
           juce::String ((address >> 8) & 0xff) + "." + juce::String (address & 0xff);
}

juce::String NetworkInterfaces::canonicalDottedAddress (const juce::String& text)
{
    juce::uint32 address = 0;
    return parseDottedAddress (text.toRawUTF8(), address) ? toDottedText (address) : juce::String();
}

#if defined(_WIN32)

namespace
{
constexpr int maxTableCalls = 5;

// Calls an IP Helper function that reports the size it wants, growing the
// buffer as asked, at most maxTableCalls times.
template<typename Call>
bool readGrowingTable (juce::HeapBlock<char>& buffer, ULONG tooSmallError, Call&& call)
{
    // The buffer starts empty with size 0, so the first call only reports the size it needs; each
    // later call may report a new one.
    ULONG size = 0;

    for (int attempt = 0; attempt < maxTableCalls; ++attempt)
    {
        const auto result = call (buffer.get(), &size);

        // Success counts only once a buffer exists, because the caller reads the table from it
        // afterwards.
        if (result == NO_ERROR && buffer != nullptr)
            return true;

        if (result != tooSmallError)
            return false;

        // Allocating again drops the old contents and zero-fills the new size.
        buffer.allocate (size, true);
    }

    return false;
}

bool adapterListsAddress (const IP_ADAPTER_INFO* adapters, juce::uint32 hostOrderAddress)
{
    for (auto* adapter = adapters; adapter != nullptr; adapter = adapter->Next)
        for (auto* entry = &adapter->IpAddressList; entry != nullptr; entry = entry->Next)
        {
            juce::uint32 listed = 0;

            // Adapters list addresses as text; parsing them gives host-order numbers comparable
            // with row.address.
            if (NetworkInterfaces::parseDottedAddress (entry->IpAddress.String, listed) &&
                listed == hostOrderAddress)
                return true;
        }

    return false;
}
} // namespace

bool NetworkInterfaces::readIpv4Table (std::vector<Ipv4InterfaceRow>& rows)
{
    rows.clear();

    juce::HeapBlock<char> tableBuffer;
    const auto haveTable =
        readGrowingTable (tableBuffer, ERROR_INSUFFICIENT_BUFFER,
                          [] (char* data, ULONG* size) {
                              return GetIpAddrTable (reinterpret_cast<MIB_IPADDRTABLE*> (data), size, FALSE);
                          });

    // Without the address table there is nothing to report; a failed adapter list only leaves
    // adapters null, so every row is then unlisted.
    if (!haveTable)
        return false;

    juce::HeapBlock<char> adapterBuffer;
    const auto haveAdapters =
        readGrowingTable (adapterBuffer, ERROR_BUFFER_OVERFLOW,
                          [] (char* data, ULONG* size)
                          { return GetAdaptersInfo (reinterpret_cast<IP_ADAPTER_INFO*> (data), size); });

    const auto* adapters =
        haveAdapters ? reinterpret_cast<const IP_ADAPTER_INFO*> (adapterBuffer.get()) : nullptr;
    const auto* table = reinterpret_cast<const MIB_IPADDRTABLE*> (tableBuffer.get());

    for (DWORD i = 0; i < table->dwNumEntries; ++i)
    {
        const auto& entry = table->table[i];
        Ipv4InterfaceRow row;
        // The table holds network-order values; ntohl makes them host order, as the row promises.
        row.address = ntohl (entry.dwAddr);
        row.mask = ntohl (entry.dwMask);
        row.broadcastFlag = entry.dwBCastAddr != 0;
        row.listedByAdapter = adapterListsAddress (adapters, row.address);
        rows.push_back (row);
    }

    return true;
}

#else

bool NetworkInterfaces::readIpv4Table (std::vector<Ipv4InterfaceRow>& rows)
{
    rows.clear();

    ifaddrs* list = nullptr;

    if (getifaddrs (&list) != 0)
        return false;

    for (auto* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        // Entries without an address or mask, and non-IPv4 families such as IPv6, are skipped.
        if (entry->ifa_addr == nullptr || entry->ifa_netmask == nullptr ||
            entry->ifa_addr->sa_family != AF_INET)
            continue;

        Ipv4InterfaceRow row;
        row.address = ntohl (reinterpret_cast<const sockaddr_in*> (entry->ifa_addr)->sin_addr.s_addr);
        row.mask = ntohl (reinterpret_cast<const sockaddr_in*> (entry->ifa_netmask)->sin_addr.s_addr);
        row.broadcastFlag = (entry->ifa_flags & IFF_BROADCAST) != 0;
        row.listedByAdapter = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_LOOPBACK) == 0;
        rows.push_back (row);
    }

    // The rows hold copied values, so the list can be freed once the walk is done.
    freeifaddrs (list);
    return true;
}

#endif

} // namespace YAV
