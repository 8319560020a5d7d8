#pragma once

#include "PluginProcessor.h"

namespace YAV
{

/** What one search for the unit starts from. It is filled on the message
    thread when the attempt is queued, so the pool thread that runs the
    search never reads the live state tree or the held device. */
struct PluginProcessor::ReconnectRequest
{
    juce::String ip;
    juce::String serial;
    juce::String slaveIp;
    juce::String heldSerial;
    juce::String heldIp;
    int instanceCount = 0;
    juce::WeakReference<PluginProcessor> owner;

    /** The unit whose settings the instance holds leads; without one, the
        unit the state names. */
    juce::String getTargetIp() const;
    juce::String getTargetSerial() const;

    /** Among several units found, the held one wins; otherwise the first.
        The list must not be empty. */
    const DeviceListEntry& chooseFrom (const DeviceList& found) const;
};

} // namespace YAV
