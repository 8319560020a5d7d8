/*
 * Tests YAV::NetworkInterfaces: the IPv4 table read by readIpv4Table and the dotted-address
 * parser. The table tests read rows of address, mask and listedByAdapter flag. They check that
 * loopback is present but never adapter-listed, that masks are nonzero and contiguous, that every
 * non-loopback IPv4 address JUCE reports appears as an adapter row, and that two reads agree.
 * DottedAddress runs one parameterised check over valid and invalid texts, requiring the parser to
 * report the right outcome and leave its output untouched when it refuses.
 */
#include <gtest/gtest.h>

#include "platform/NetworkInterfaces.h"

#include <ostream>
#include <string>
#include <vector>

// The computer's IPv4 table as the discovery sweep reads it: IP Helper on
// Windows (GetIpAddrTable matched against GetAdaptersInfo, run under Wine in
// the cross build), getifaddrs elsewhere. JUCE lists the addresses through
// other calls (GetAdaptersAddresses on Windows), which makes it a fair witness.

namespace
{
constexpr juce::uint32 loopbackAddress = 0x7f000001;

juce::uint32 toHostOrder (const juce::IPAddress& address)
{
    return ((juce::uint32)address.address[0] << 24) | ((juce::uint32)address.address[1] << 16) |
           ((juce::uint32)address.address[2] << 8) | (juce::uint32)address.address[3];
}

bool isContiguousMask (juce::uint32 mask)
{
    const auto inverted = ~mask;
    // A contiguous mask inverts to a run of low ones, and adding one to such a run clears every
    // set bit. For 0xffffff00: inverted 0xff, plus one 0x100, AND 0 gives true. For 0xff00ff00:
    // inverted 0x00ff00ff, plus one 0x00ff0100, AND 0x00ff0000 gives false. Mask 0 also passes,
    // since ~0 + 1 wraps to 0, which is why callers check nonzero separately.
    return (inverted & (inverted + 1)) == 0;
}

std::vector<YAV::Ipv4InterfaceRow> readTable()
{
    std::vector<YAV::Ipv4InterfaceRow> rows;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void. A failed read still returns whatever rows were filled.
    EXPECT_TRUE (YAV::NetworkInterfaces::readIpv4Table (rows));
    return rows;
}

// The returned pointer points into rows and is valid only while that vector lives unchanged.
const YAV::Ipv4InterfaceRow* findRow (const std::vector<YAV::Ipv4InterfaceRow>& rows, juce::uint32 address)
{
    for (const auto& row : rows)
        if (row.address == address)
            return &row;

    return nullptr;
}
} // namespace

TEST (PlatformNetwork, TableHoldsLoopbackButNoAdapterListsIt)
{
    const auto rows = readTable();

    const auto* loopback = findRow (rows, loopbackAddress);
    ASSERT_NE (loopback, nullptr) << "the loopback address is missing from the table";
    EXPECT_FALSE (loopback->listedByAdapter) << "loopback must never be probed";
    EXPECT_EQ (loopback->mask >> 24, 0xffu)
        << "loopback mask " << juce::String::toHexString ((int)loopback->mask);
}

TEST (PlatformNetwork, RowsCarryAddressesAndContiguousMasksInHostOrder)
{
    for (const auto& row : readTable())
    {
        const auto text = juce::IPAddress (row.address).toString();
        EXPECT_NE (row.address, 0u) << text;
        EXPECT_NE (row.mask, 0u) << text;
        EXPECT_TRUE (isContiguousMask (row.mask))
            << text << " mask " << juce::String::toHexString ((int)row.mask);
    }
}

TEST (PlatformNetwork, EveryAdapterAddressJuceSeesIsListedByAnAdapter)
{
    const auto rows = readTable();

    // false asks JUCE for IPv4 addresses only, matching the IPv4 table.
    for (const auto& address : juce::IPAddress::getAllAddresses (false))
    {
        const auto hostOrder = toHostOrder (address);

        // Null addresses and the whole 127.x.x.x range are skipped, since loopback is expected not
        // to be adapter-listed.
        if (address.isNull() || (hostOrder >> 24) == 127)
            continue;

        const auto* row = findRow (rows, hostOrder);
        ASSERT_NE (row, nullptr) << address.toString() << " is missing from the table";
        EXPECT_TRUE (row->listedByAdapter) << address.toString();
    }
}

TEST (PlatformNetwork, ReadingAgainGivesTheSameTable)
{
    const auto first = readTable();
    const auto second = readTable();

    ASSERT_EQ (first.size(), second.size());

    // Comparing by index requires the rows to come back in the same order, not merely the same
    // set.
    for (size_t i = 0; i < first.size(); ++i)
    {
        EXPECT_EQ (first[i].address, second[i].address);
        EXPECT_EQ (first[i].mask, second[i].mask);
        EXPECT_EQ (first[i].listedByAdapter, second[i].listedByAdapter);
    }
}

//==============================================================================
struct DottedCase
{
    const char* name;
    const char* text;
    bool valid;
    juce::uint32 expected;
};

// Names the case in test lists rather than dumping its bytes.
void PrintTo (const DottedCase& c, std::ostream* os)
{
    *os << c.name;
}

class DottedAddress : public ::testing::TestWithParam<DottedCase>
{
};

TEST_P (DottedAddress, ParsesFourNumbersUpTo255AndNothingElse)
{
    const auto& c = GetParam();
    // Preloads a sentinel so a refused text that still wrote the output would show up as a changed
    // value.
    juce::uint32 parsed = 0xdeadbeef;

    EXPECT_EQ (YAV::NetworkInterfaces::parseDottedAddress (c.text, parsed), c.valid)
        << (c.text ? c.text : "null");
    EXPECT_EQ (parsed, c.valid ? c.expected : 0xdeadbeefu) << "a refused text must leave the result alone";
}

INSTANTIATE_TEST_SUITE_P (
    PlatformNetwork, DottedAddress,
    ::testing::Values (
        DottedCase{ "Private", "192.168.1.10", true, 0xc0a8010a },
        DottedCase{ "AllZero", "0.0.0.0", true, 0 },
        DottedCase{ "AllOnes", "255.255.255.255", true, 0xffffffff },
        DottedCase{ "LeadingZeros", "010.001.000.009", true, 0x0a010009 },
        DottedCase{ "NumberAbove255", "256.1.1.1", false, 0 },
        DottedCase{ "ThreeNumbers", "1.2.3", false, 0 }, DottedCase{ "FiveNumbers", "1.2.3.4.5", false, 0 },
        DottedCase{ "EmptyNumber", "1..2.3", false, 0 }, DottedCase{ "TrailingSpace", "1.2.3.4 ", false, 0 },
        DottedCase{ "FourDigits", "0001.2.3.4", false, 0 }, DottedCase{ "Negative", "-1.2.3.4", false, 0 },
        DottedCase{ "Empty", "", false, 0 }, DottedCase{ "Null", nullptr, false, 0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
