/*
 * Checks how MainMenu::build turns a state tree into a popup menu. The menu has a fixed run of
 * entries with set results, plus a "Change Device" submenu with one item per unit of the tree's
 * device list, and build also writes those units into the caller's entry vector in the same order.
 * deviceIndexForResult maps a unit's result back to its index and every fixed result to -1. The
 * tests read menus back by iterating their items into plain records, and build states with a
 * generated device list. The last test runs ManualIpCheck::check over pairs of typed and current
 * addresses.
 */
#include <gtest/gtest.h>

#include "StateIdentifiers.h"
#include "editor/MainMenu.h"
#include "editor/ManualIpCheck.h"

#include <set>

using namespace StateIdentifiers;

namespace
{
// One top-level menu item, reduced to what the tests compare; a submenu is only flagged, not
// copied.
struct ShownItem
{
    juce::String text;
    int result;
    bool enabled;
    bool hasSubMenu;
};

// Walks only the menu's own level, in menu order; items inside a submenu are not included.
std::vector<ShownItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<ShownItem> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.text, item.itemID, item.isEnabled, item.subMenu != nullptr });
    }

    return items;
}

// Gives the submenu of the first top-level item with exactly this text, and nullptr when no item
// matches or the matching item has none.
const juce::PopupMenu* subMenuOf (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().subMenu.get();

    return nullptr;
}

juce::ValueTree stateWithUnits (int count)
{
    juce::ValueTree state ("ORVELRC");
    YAV::DeviceList units;

    for (int i = 0; i < count; ++i)
        units.emplace_back ("10.0." + juce::String (i / 250) + "." + juce::String (i % 250 + 1),
                            "ORV-" + juce::String (i));

    juce::ValueTree list (DEVICE_IP_LIST);
    YAV::writeDeviceList (list, units);
    state.appendChild (list, nullptr);
    return state;
}
} // namespace

//==============================================================================
TEST (MainMenu, ListsEveryEntryInOrderWithItsResult)
{
    struct Case
    {
        const char* name;
        juce::ValueTree state;
        bool connected;
        bool changeDeviceEnabled;
    };

    // With no DEVICE_IP_LIST child and with an empty one, Change Device is expected to be disabled
    // alike.
    juce::ValueTree noList ("ORVELRC");
    juce::ValueTree emptyList ("ORVELRC");
    emptyList.appendChild (juce::ValueTree (DEVICE_IP_LIST), nullptr);

    const Case cases[] = {
        { "no device list", noList, false, false },
        { "empty device list", emptyList, true, false },
        { "two units", stateWithUnits (2), true, true },
    };

    for (const auto& c : cases)
    {
        auto state = c.state;
        // CONNECTION is expected to change only whether Identify Device is enabled.
        state.setProperty (CONNECTION, c.connected, nullptr);
        std::vector<YAV::DeviceListEntry> entries{ { "stale", "entry" } };

        const auto items = itemsOf (MainMenu::build (state, entries));

        // Change Device has result 0 because it holds a submenu; the fixed results skip 4 and 101,
        // and the last two entries sit at 100 and 102.
        const std::vector<std::pair<juce::String, int>> expected = {
            { "ShowIP", 1 },           { "Website", 2 },           { "Check for available Updates", 3 },
            { "Change Device", 0 },    { "About Us", 5 },          { "Set IP Manually", 6 },
            { "Rescan Devices", 100 }, { "Identify Device", 102 },
        };

        ASSERT_EQ (items.size(), expected.size()) << c.name;

        for (size_t i = 0; i < items.size(); ++i)
        {
            EXPECT_EQ (items[i].text, expected[i].first) << c.name;
            EXPECT_EQ (items[i].result, expected[i].second) << c.name;
        }

        // Index 3 is Change Device, enabled only when the list holds at least one unit.
        EXPECT_TRUE (items[3].hasSubMenu) << c.name;
        EXPECT_EQ (items[3].enabled, c.changeDeviceEnabled) << c.name;
        EXPECT_EQ (items[7].enabled, c.connected) << c.name << ": Identify needs a connection";

        for (const auto& item : items)
        {
            // Every other entry is enabled in every case here.
            if (item.result != 0 && item.result != MainMenu::identifyDevice)
            {
                EXPECT_TRUE (item.enabled) << c.name << " " << item.text;
            }
        }
    }
}

TEST (MainMenu, UnitsAreListedByAddressAndKeptInTheirMenuOrder)
{
    auto state = stateWithUnits (3);
    std::vector<YAV::DeviceListEntry> entries;

    const auto menu = MainMenu::build (state, entries);
    const auto* devices = subMenuOf (menu, "Change Device");
    ASSERT_NE (devices, nullptr);

    const auto items = itemsOf (*devices);
    ASSERT_EQ (items.size(), 3u);
    // build filled the empty vector with one entry per unit, in the submenu's order.
    ASSERT_EQ (entries.size(), 3u);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (items[(size_t)i].text, "10.0.0." + juce::String (i + 1));
        // Results count up from 7 in list order: the third unit gets 9, and deviceIndexForResult
        // (9) gives 2.
        EXPECT_EQ (items[(size_t)i].result, 7 + i);
        EXPECT_EQ (entries[(size_t)i],
                   YAV::DeviceListEntry (items[(size_t)i].text, "ORV-" + juce::String (i)));
        EXPECT_EQ (MainMenu::deviceIndexForResult (items[(size_t)i].result), i);
    }
}

TEST (MainMenu, ManyUnitsNeverTakeTheResultsOfTheFixedEntries)
{
    // With 300 units, a plain 7 + i would give unit 93 the result 100, which belongs to Rescan
    // Devices. Unit results must therefore step over 100..102, while deviceIndexForResult still
    // returns each unit's own index.
    auto state = stateWithUnits (300);
    std::vector<YAV::DeviceListEntry> entries;
    const auto menu = MainMenu::build (state, entries);
    const auto items = itemsOf (*subMenuOf (menu, "Change Device"));
    ASSERT_EQ (items.size(), 300u);

    std::set<int> results;

    for (int i = 0; i < (int)items.size(); ++i)
    {
        const auto result = items[(size_t)i].result;
        EXPECT_TRUE (result >= 7 && (result < 100 || result > 102)) << "unit " << i << " has " << result;
        EXPECT_EQ (MainMenu::deviceIndexForResult (result), i);
        results.insert (result);
    }

    // The set holds as many results as there are items only when no two units share one.
    EXPECT_EQ (results.size(), items.size()) << "every unit has a result of its own";

    // 0, 4 and 101 belong to no unit item, so they too must map to no unit.
    for (int fixed : { 0, 1, 2, 3, 4, 5, 6, 100, 101, 102 })
        EXPECT_EQ (MainMenu::deviceIndexForResult (fixed), -1) << fixed;
}

//==============================================================================
TEST (ManualIpCheck, TakesOnlyANewDottedIpv4Address)
{
    using Verdict = ManualIpCheck::Verdict;

    struct Case
    {
        const char* typed;
        const char* current;
        Verdict expected;
    };

    // Five thousand digits before the first dot, far out of range for an address part.
    const juce::String absurdlyLong = juce::String::repeatedString ("1", 5000) + ".2.3.4";

    // connect takes a dotted IPv4 address that differs from the current one. ignore comes for text
    // equal to the current one, the empty text included. refuse takes the rest, among them leading
    // zeros, surrounding whitespace, signs, ports, names and non-ASCII digits.
    const Case cases[] = {
        { "192.168.1.20", "192.168.1.10", Verdict::connect },
        { "10.77.0.2", "", Verdict::connect },
        { "0.0.0.0", "1.2.3.4", Verdict::connect },
        { "255.255.255.255", "1.2.3.4", Verdict::connect },
        { "192.168.1.10", "192.168.1.10", Verdict::ignore },
        { "", "", Verdict::ignore },
        { "", "192.168.1.10", Verdict::refuse },
        { "192.168.1", "", Verdict::refuse },
        { "192.168.1.x", "", Verdict::refuse },
        { "1..2.3", "", Verdict::refuse },
        { "...", "", Verdict::refuse },
        { "1.2.3.4.", "", Verdict::refuse },
        { ".1.2.3", "", Verdict::refuse },
        { "1.2.3.4.5", "", Verdict::refuse },
        { "256.1.1.1", "", Verdict::refuse },
        { "1.2.3.999", "", Verdict::refuse },
        { "01.2.3.4", "", Verdict::refuse },
        { "1.2.3.0004", "", Verdict::refuse },
        { " 1.2.3.4", "", Verdict::refuse },
        { "1.2.3.4\n", "", Verdict::refuse },
        { "-1.2.3.4", "", Verdict::refuse },
        { "+1.2.3.4", "", Verdict::refuse },
        { "1.2.3.4:80", "", Verdict::refuse },
        { "localhost", "", Verdict::refuse },
        { "\xd9\xa1.2.3.4", "", Verdict::refuse }, // an Arabic-Indic digit one
    };

    // The typed text is decoded as UTF-8, so the multi-byte case reaches check as a single
    // character.
    for (const auto& c : cases)
        EXPECT_EQ (ManualIpCheck::check (juce::String::fromUTF8 (c.typed), c.current), c.expected)
            << "\"" << c.typed << "\" while \"" << c.current << "\"";

    EXPECT_EQ (ManualIpCheck::check (absurdlyLong, "1.2.3.4"), Verdict::refuse);
    // Text equal to the current one is ignored even when it is no valid address: the equality
    // check decides before validity.
    EXPECT_EQ (ManualIpCheck::check (absurdlyLong, absurdlyLong), Verdict::ignore);
}
