/*
 * Builds the main menu from the state tree's list of units and converts between a unit's index in
 * that list and its menu result, with deviceIndexForResult undoing resultForDevice.
 */
#include "MainMenu.h"

#include "StateIdentifiers.h"

namespace
{
constexpr int firstDeviceResult = 7;
constexpr int lastResultBelowFixed = MainMenu::rescanDevices - 1;
constexpr int firstResultAboveFixed = MainMenu::identifyDevice + 1;
// 99 - 7 + 1 = 93 units fit below the fixed results.
constexpr int devicesBelowFixed = lastResultBelowFixed - firstDeviceResult + 1;
} // namespace

juce::PopupMenu MainMenu::build (const juce::ValueTree& state,
                                 std::vector<YAV::DeviceListEntry>& deviceEntries)
{
    using namespace StateIdentifiers;

    // Cleared first so that entry i is the unit whose item returns resultForDevice (i).
    deviceEntries.clear();
    juce::PopupMenu devices;

    for (const auto& device : state.getChildWithName (DEVICE_IP_LIST))
    {
        const auto ip = device[DEVICE_IP].toString();
        deviceEntries.emplace_back (ip, device[SERIAL].toString());
        devices.addItem (resultForDevice ((int)deviceEntries.size() - 1), ip);
    }

    juce::PopupMenu menu;
    menu.addItem (showIp, "ShowIP");
    menu.addItem (website, "Website");
    menu.addItem (checkForUpdates, "Check for available Updates");
    // The framework greys out a submenu without items.
    menu.addSubMenu ("Change Device", devices);
    menu.addItem (aboutUs, "About Us");
    menu.addItem (setIpManually, "Set IP Manually");
    menu.addItem (rescanDevices, "Rescan Devices");
    menu.addItem (identifyDevice, "Identify Device", (bool)state[CONNECTION]);
    return menu;
}

int MainMenu::resultForDevice (int index)
{
    jassert (index >= 0);

    if (index < devicesBelowFixed)
        return firstDeviceResult + index;

    // Index 92 gives 99, index 93 skips to 103, and index 94 gives 104.
    return firstResultAboveFixed + (index - devicesBelowFixed);
}

int MainMenu::deviceIndexForResult (int result)
{
    if (result >= firstDeviceResult && result <= lastResultBelowFixed)
        return result - firstDeviceResult;

    if (result >= firstResultAboveFixed)
        return devicesBelowFixed + (result - firstResultAboveFixed);

    // Results below 7 and 100 to 102 pick no unit; 103 maps back to index 93.
    return -1;
}
