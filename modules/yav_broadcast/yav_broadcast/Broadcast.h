#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "DeviceListEntry.h"
#include "StateTextMirror.h"
#include "WorkerPool.h"

#include <atomic>
#include <cstdint>

namespace YAV
{

/** Finds units without knowing their addresses: a sweep sends the probe
    "Ciao Mac ist hier" from port 4028 to port 4029 at the broadcast address of
    every IPv4 interface and records each unit that answers with its device
    name. The results stay in the public lists and are published as the
    children of the state's DEVICE_IP_LIST.

    Probes run one after another on the object's own one-thread pool; the
    sweep's caller waits for them.
*/
class Broadcast : public juce::ValueTree::Listener
{
public:
    Broadcast (const juce::String& deviceName, juce::ValueTree* state);
    ~Broadcast() override;

    /** One whole sweep, blocking the calling thread.
        @returns 1 when probes were run (also when the wait was aborted), -1
                 when no interface could be probed */
    int broadcastToAllInterfaces();

    /** What the probe does with each datagram it receives: the bytes up to the
        first zero byte are the reply's text, and a reply that names the device
        is recorded with the sender's address (host byte order). */
    void handleReply (const char* data, size_t numBytes, juce::uint32 senderAddress);

    /** Reads the datagram waiting on a probe's socket and takes it as a reply.
        @returns false when it could not be read (one too long for a reply is
                 not cut short: it is not read) */
    bool takeWaitingReply (std::intptr_t socketHandle);

    /** Whether a reply's text carries name as a whole word: case-sensitive,
        with neither a letter nor a digit right before or after it. */
    static bool namesDevice (const juce::String& replyText, const juce::String& name);

    /** The ten characters starting three after the reply's first ":" (from
        index 2 when it has none), fewer when the text ends first. */
    static juce::String serialTokenOf (const juce::String& replyText);

    // The results. Readers hold listLock and read entries below deviceCount only.
    juce::CriticalSection listLock;
    int deviceCount = 0;
    juce::StringArray ipList;
    juce::StringArray serialList;
    juce::String foundIp;

    /** Ends a sweep's wait, and the wait of every later sweep at once; set by
        the owner before it deletes this object, and never cleared, so that a
        sweep starting just then cannot hold the owner's destruction. */
    std::atomic<bool> abortRequested{ false };

    class BroadcastJob;

    /** Anyone can answer a probe, as often and under as many serials as it
        likes: a sweep records at most this many units, and at most
        maxDevicesPerAddress of them from one address. */
    static constexpr int maxDevices = 64;
    static constexpr int maxDevicesPerAddress = 8;

    static constexpr int probeSourcePort = 4028;
    static constexpr int probeTargetPort = 4029;

private:
    int probeInterface (juce::uint32 broadcastAddress);
    int waitForReply (std::intptr_t socketHandle, int timeoutMs) const;
    void recordReply (const juce::String& text, juce::uint32 sender);
    bool hasRoomFor (const juce::String& ip, const juce::String& serial) const;
    bool serialIsStillEmpty() const;
    void publishPropertyAsync (const juce::Identifier& id, const juce::var& value);
    void publishListSnapshotAsync();
    void rebuildDeviceList (const DeviceList& entries);
    bool collectProbeTargets (juce::Array<juce::uint32>& targets) const;

    juce::ValueTree* state;
    juce::String deviceName;
    StateTextMirror stateTexts;
    juce::String lastSerial;

    // Serial adoptions posted to the message thread but not yet in the state;
    // while one is on its way the state's SERIAL no longer counts as empty.
    std::atomic<int> serialAdoptionsInFlight{ 0 };

    // Set by the destructor: a probe ends within one wait slice once it is set.
    std::atomic<bool> probesMustStop{ false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (Broadcast)

    // Last, so that it goes first: its jobs use every other member, the
    // weak-reference master included. Its thread starts with the first probe
    // and is never killed.
    WorkerPool probePool{ "Broadcast Task", 1 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Broadcast)
};

} // namespace YAV
