#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "StateTextMirror.h"

namespace YAV
{

class Broadcast;
class TcpIp;

/** Answers the connection logic's questions about units: the serial number
    ("/dinfo") and data port ("/info") of the unit at an address, whether the
    stored unit is reachable and is the right one, and the whole search for
    our unit, first at the stored address, then by a broadcast sweep.

    Every call blocks for the whole network exchange. State writes are made at
    once on the message thread and posted there from any other thread.
*/
class DeviceFinder : public juce::ValueTree::Listener
{
public:
    DeviceFinder (TcpIp* tcpIp, Broadcast* broadcast, juce::ValueTree* state);
    ~DeviceFinder() override;

    /** @returns the serial number of the unit at ip, or "Error" */
    juce::String GetSerialFromDevice (const juce::String& ip);

    /** Reads the unit's data port from "/info" and publishes DEVICE_PORT.
        @returns the port, 0 when the port text is no number, -1 on failure */
    int getDevicePort (const juce::String& ip);

    /** @returns 1 when the stored unit was confirmed or the broadcast search
                 recorded units, -1 otherwise */
    int findDevice();

    /** @returns 1 when the stored DEVICE_IP opens a connection within three
                 tries, -1 not */
    int pingDevice();

    /** @returns 1 the unit at DEVICE_IP is ours, 2 its reply lacks the stored
                 serial, -1 bad reply or wrong device name, -2 no reply */
    int CheckRightDevice();

private:
    int checkStoredDevice (juce::String& confirmedIp);
    int searchByBroadcast (juce::String& chosenIp);
    int checkRightDeviceAt (const juce::String& ip);
    void waitForPostedWrites() const;
    int pingAddress (const juce::String& ip);
    juce::String reachOfStoredDevice();
    static juce::String describeShortReply (const char* where, const juce::String& reply,
                                            const juce::String& reach);
    void publishFoundDevice (const juce::String& ip);
    void publishProperty (const juce::Identifier& id, const juce::var& value) const;
    void appendChildToRoot (juce::ValueTree child) const;
    void log (int code, const juce::String& message, int line) const;

    TcpIp* tcpIp;
    Broadcast* broadcast;
    juce::ValueTree* state;
    StateTextMirror stateTexts;
    juce::ValueTree dnameArrayTree;
    juce::CriticalSection infoLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceFinder)
};

} // namespace YAV
