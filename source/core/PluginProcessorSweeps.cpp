#include "PluginProcessor.h"

#include "InstanceRegistry.h"
#include "MessageThreadCall.h"
#include "StateIdentifiers.h"
#include "yav_broadcast/Broadcast.h"
#include "yav_device_finder/DeviceFinder.h"

namespace YAV
{

using namespace StateIdentifiers;

namespace
{
constexpr int beaconPort = 50004;
constexpr int beaconListenForSweepMs = 1200;
// Short, so that an instance going away never waits for the listening.
constexpr int beaconWaitSliceMs = 10;
constexpr int beaconBufferSize = 1500;

// Each sender heard costs a serial query of up to a few seconds, made while the
// reconnect lock is held; anyone can send beacons from many addresses. A studio
// has a handful of units, so senders beyond the first eight of a sweep are
// not asked.
constexpr int maxBeaconSenders = 8;

const juce::String serialQueryFailed ("Error");

bool hasReached (juce::uint32 now, juce::uint32 deadline)
{
    // Signed difference: the millisecond counter wraps after 49 days.
    return (juce::int32) (now - deadline) >= 0;
}
} // namespace

//==============================================================================
void PluginProcessor::runDiscoverySweep()
{
    if (shuttingDown || sweepInFlight.exchange (true))
        return;

    if (instanceRegistry->getNumInstances() <= 1)
    {
        // The broadcast object publishes the list and BROADCAST itself.
        workerPool.addJob (
            [this]
            {
                // The destructor waits for this job; nothing it found would be used.
                if (!shuttingDown && broadcast != nullptr)
                    broadcast->broadcastToAllInterfaces();

                sweepInFlight = false;
            });
        return;
    }

    // Several instances would probe the same units over each other; the
    // units' own beacons tell every instance the same without traffic.
    workerPool.addJob (
        [this, owner = juce::WeakReference<PluginProcessor> (this)]
        {
            if (!shuttingDown)
            {
                const std::lock_guard<std::mutex> lock (reconnectLock);
                publishDeviceList (owner, listenForBeacons (beaconListenForSweepMs));
            }

            sweepInFlight = false;
        });
}

DeviceList PluginProcessor::listenForBeacons (int milliseconds)
{
    const auto senders = collectBeaconSenders (milliseconds);

    DeviceList heard;

    for (const auto& ip : senders)
    {
        // Whatever the queries found would be dropped; the destructor waits.
        if (shuttingDown)
            break;

        const auto serial = deviceFinder->GetSerialFromDevice (ip);

        if (serial.isNotEmpty() && serial != serialQueryFailed)
            heard.emplace_back (ip, serial);
    }

    return heard;
}

juce::StringArray PluginProcessor::collectBeaconSenders (int milliseconds)
{
    juce::StringArray senders;
    juce::DatagramSocket socket (false);

    if (socket.getRawSocketHandle() < 0)
        return senders;

    // Every instance in the process listens on the same port.
    socket.setEnablePortReuse (true);

    if (!socket.bindToPort (beaconPort))
        return senders;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)milliseconds;
    char buffer[beaconBufferSize];

    while (!hasReached (juce::Time::getMillisecondCounter(), deadline) && !shuttingDown)
    {
        if (socket.waitUntilReady (true, beaconWaitSliceMs) != 1)
            continue;

        juce::String senderIp;
        int senderPort = 0;

        // Only the sender counts; the beacon's payload carries nothing we use.
        if (socket.read (buffer, (int)sizeof (buffer), false, senderIp, senderPort) < 1)
            continue;

        if (senders.size() < maxBeaconSenders)
            senders.addIfNotAlreadyThere (senderIp);
    }

    return senders;
}

void PluginProcessor::publishDeviceList (juce::WeakReference<PluginProcessor> owner,
                                         const DeviceList& devices)
{
    MessageThreadCall::runOrPost (owner,
                                  [devices] (PluginProcessor& processor)
                                  {
                                      if (!processor.shuttingDown)
                                          processor.rebuildDeviceList (devices);
                                  });
}

void PluginProcessor::rebuildDeviceList (const DeviceList& devices)
{
    auto list = apvts.state.getChildWithName (DEVICE_IP_LIST);

    if (!list.isValid())
    {
        list = juce::ValueTree (DEVICE_IP_LIST);
        apvts.state.appendChild (list, nullptr);
    }

    writeDeviceList (list, devices);
}

} // namespace YAV
