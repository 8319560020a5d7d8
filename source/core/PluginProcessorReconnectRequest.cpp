/*
 * Picks a unit search's target from a queued request: the held serial and address, when set, win
 * over those the state names.
 */
#include "PluginProcessorReconnectRequest.h"

namespace YAV
{

juce::String PluginProcessor::ReconnectRequest::getTargetIp() const
{
    return heldIp.isNotEmpty() ? heldIp : ip;
}

juce::String PluginProcessor::ReconnectRequest::getTargetSerial() const
{
    return heldSerial.isNotEmpty() ? heldSerial : serial;
}

const DeviceListEntry& PluginProcessor::ReconnectRequest::chooseFrom (const DeviceList& found) const
{
    jassert (!found.empty());

    if (heldSerial.isNotEmpty())
        for (const auto& entry : found)
            if (entry.second == heldSerial)
                return entry;

    // Reached when there is no held serial, or when no unit found carries it.
    return found.front();
}

} // namespace YAV
