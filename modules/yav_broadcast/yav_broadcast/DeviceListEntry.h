#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "StateIdentifiers.h"

#include <utility>
#include <vector>

namespace YAV
{

/** A found unit: its address in dotted decimal text, then its serial. */
using DeviceListEntry = std::pair<juce::String, juce::String>;

using DeviceList = std::vector<DeviceListEntry>;

/** Replaces the children of a DEVICE_IP_LIST tree with one DEVICE_IP child
    per entry, each holding the entry's DEVICE_IP and SERIAL: the layout the
    editor's device menu and the device settings file read. */
inline void writeDeviceList (juce::ValueTree& list, const DeviceList& entries)
{
    list.removeAllChildren (nullptr);

    for (const auto& [ip, serial] : entries)
    {
        juce::ValueTree entry (StateIdentifiers::DEVICE_IP);
        entry.setProperty (StateIdentifiers::DEVICE_IP, ip, nullptr);
        entry.setProperty (StateIdentifiers::SERIAL, serial, nullptr);
        list.appendChild (entry, nullptr);
    }
}

} // namespace YAV
