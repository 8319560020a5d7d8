/*
 * Runs the unit's UDP traffic on one thread: a paced data datagram, periodic beacons and answers
 * to discovery probes. start binds an outgoing socket on the configured address and, if enabled, a
 * listener on the discovery port, then launches run. run sleeps until the next deadline or an
 * incoming probe. All sends share one socket under sendLock, so sendDatagramNow and sendBeaconNow
 * can also be called from other threads.
 */
#include "UnitUdpPeer.h"

#include "UnitMessages.h"

namespace Sim
{

namespace
{
constexpr int discoveryPort = 4029;
constexpr int beaconPort = 50004;
constexpr int maxPollMs = 20;
constexpr int stopTimeoutMs = 2000;
constexpr int maxProbeBytes = 512;
const juce::String fallbackStreamTarget ("127.0.0.1");

double nextDeadline (double previous, double now, int intervalMs)
{
    // Keeps a steady rate, but does not try to catch up after a stall.
    const auto next = previous + intervalMs;
    // With a 50 ms interval and previous 1000, now 1020 gives 1050. After a stall to now 1200 it
    // gives 1250, rather than 1050 followed by a burst of late sends.
    return next > now ? next : now + intervalMs;
}
} // namespace

UnitUdpPeer::UnitUdpPeer (const SimulatedUnitConfig& c, UnitState& s)
    : juce::Thread ("Sim UDP peer")
    , config (c)
    , state (s)
{
}

UnitUdpPeer::~UnitUdpPeer()
{
    stop();
}

bool UnitUdpPeer::start()
{
    // Stopping first makes start repeatable: the old thread ends and the old sockets close before
    // new ones bind.
    stop();

    {
        const juce::ScopedLock lock (sendLock);
        // Port 0 lets the system choose a free port; enabling broadcast lets beacons go to a
        // broadcast address.
        sendSocket = std::make_unique<juce::DatagramSocket> (true);

        if (!sendSocket->bindToPort (0, config.address))
        {
            sendSocket.reset();
            return false;
        }
    }

    if (config.answerDiscovery)
    {
        // Bound to the any-address: a socket bound to one unicast address is
        // not handed the broadcast probes. The answer still leaves from the
        // unit's own address, which is all a finder looks at.
        discoverySocket = std::make_unique<juce::DatagramSocket> (false);

        if (!discoverySocket->bindToPort (discoveryPort))
        {
            // Also releases the send socket bound above, so a failed start leaves no socket open.
            stop();
            return false;
        }
    }

    startThread();
    return true;
}

void UnitUdpPeer::stop()
{
    signalThreadShouldExit();
    // The discovery socket is released only after the thread has stopped, because run uses it
    // without a lock.
    stopThread (stopTimeoutMs);
    discoverySocket.reset();

    const juce::ScopedLock lock (sendLock);
    sendSocket.reset();
}

void UnitUdpPeer::sendDatagramNow()
{
    // A data port of 0 or less disables the stream.
    if (config.dataPort > 0 && send (streamTarget(), config.dataPort, state.makeDeviceDataDatagram()))
        state.noteDatagramSent();
}

void UnitUdpPeer::sendBeaconNow()
{
    send (config.beaconAddress, beaconPort, UnitMessages::makeBeacon (config.deviceName, config.serial));
}

void UnitUdpPeer::run()
{
    const auto streaming = config.streamIntervalMs > 0;
    auto now = juce::Time::getMillisecondCounterHiRes();
    auto nextDatagram = now + config.streamIntervalMs;
    auto nextBeacon = now;

    while (!threadShouldExit())
    {
        now = juce::Time::getMillisecondCounterHiRes();

        if (streaming && now >= nextDatagram)
        {
            // A pause skips the send but still advances the schedule, so resuming releases no
            // backlog.
            if (!streamPaused)
                sendDatagramNow();

            nextDatagram = nextDeadline (nextDatagram, now, config.streamIntervalMs);
        }

        if (config.sendBeacons && now >= nextBeacon)
        {
            sendBeaconNow();
            nextBeacon = nextDeadline (nextBeacon, now, juce::jmax (1, config.beaconIntervalMs));
        }

        auto waitMs = (double)maxPollMs;

        if (streaming)
            waitMs = juce::jmin (waitMs, nextDatagram - now);

        if (config.sendBeacons)
            waitMs = juce::jmin (waitMs, nextBeacon - now);

        // The wait is capped at 20 ms so an exit request is noticed soon. A fraction truncated to
        // 0, or a deadline already passed, is raised to 1 ms, so the loop never spins without
        // sleeping.
        const auto pollMs = juce::jmax (1, (int)waitMs);

        if (discoverySocket == nullptr)
            wait (pollMs);
        else if (discoverySocket->waitUntilReady (true, pollMs) > 0)
            answerProbe();
    }
}

void UnitUdpPeer::answerProbe()
{
    char buffer[maxProbeBytes]{};
    juce::String senderAddress;
    int senderPort = 0;
    const auto numRead = discoverySocket->read (buffer, maxProbeBytes - 1, false, senderAddress, senderPort);

    if (numRead <= 0 || senderPort <= 0)
        return;

    const auto& probe = UnitMessages::discoveryProbe();

    // Only the start must match, so bytes after the probe are accepted. The answer goes to the
    // sender's port through the send socket, so it leaves from the unit's address.
    if (juce::String (buffer, (size_t)numRead).startsWith (probe))
        send (senderAddress, senderPort, UnitMessages::makeDiscoveryReply (config.deviceName, config.serial));
}

juce::String UnitUdpPeer::streamTarget() const
{
    // A configured target wins, then the last HTTP peer, then loopback.
    if (config.dataTarget.isNotEmpty())
        return config.dataTarget;

    const auto peer = state.getLastPeer();
    return peer.isNotEmpty() ? peer : fallbackStreamTarget;
}

bool UnitUdpPeer::send (const juce::String& host, int port, const juce::String& text)
{
    const juce::ScopedLock lock (sendLock);
    const auto numBytes = (int)text.getNumBytesAsUTF8();
    // False when the socket is closed or when fewer bytes than the UTF-8 length were written.
    return sendSocket != nullptr && sendSocket->write (host, port, text.toRawUTF8(), numBytes) == numBytes;
}

} // namespace Sim
