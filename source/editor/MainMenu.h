#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "yav_broadcast/DeviceListEntry.h"

/** The front panel's main menu: its items and what their results mean.

    Each listed unit gets a result of its own. The first 93 take 7 to 99;
    further ones continue above the fixed results, so that however many
    units a network holds, a unit's result never means "Rescan Devices" or
    "Identify Device", and those never pick a unit. */
class MainMenu
{
public:
    enum Result
    {
        dismissed = 0,
        showIp = 1,
        website = 2,
        checkForUpdates = 3,
        aboutUs = 5,
        setIpManually = 6,
        rescanDevices = 100,
        identifyDevice = 102
    };

    /** The menu for the given state. Refills deviceEntries with the listed
        units, in the order of their items. */
    static juce::PopupMenu build (const juce::ValueTree& state,
                                  std::vector<YAV::DeviceListEntry>& deviceEntries);

    static int resultForDevice (int index);

    /** The index of the unit that a result picks, or -1 for any other result. */
    static int deviceIndexForResult (int result);

private:
    MainMenu() = delete;
};
