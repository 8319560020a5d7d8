/*
 * Finds units on the local IPv4 networks by UDP broadcast. broadcastToAllInterfaces works out one
 * target per listed interface, queues a BroadcastJob for each on probePool and polls until every
 * job has reported. probeInterface sends the probe and hands each reply through handleReply to
 * recordReply. recordReply keeps replies that name the device, with their sender's address and
 * serial token, in ipList and serialList under listLock. State changes reach the ValueTree through
 * publishPropertyAsync: directly on the message thread, posted from any other.
 */
#include "Broadcast.h"

#include "BroadcastJob.h"
#include "LogWriter.h"
#include "MessageThreadCall.h"
#include "PostedStateHandle.h"
#include "StateIdentifiers.h"
#include "UntrustedText.h"
#include "platform/NetworkInterfaces.h"
#include "platform/PlatformSockets.h"

#include <memory>
#include <vector>

namespace YAV
{

using namespace StateIdentifiers;

namespace
{
constexpr char probeText[] = "Ciao Mac ist hier";
constexpr int probeBytes = 17;
constexpr int replyBufferBytes = 512;
// The first reply must come within a second; after that the probe ends once 500 ms pass without
// another.
constexpr int firstReplyWaitMs = 1000;
constexpr int nextReplyWaitMs = 500;
constexpr int sweepPollMs = 5;

// How soon a running probe notices that its owner is going away.
constexpr int stopCheckSliceMs = 10;
constexpr int serialTokenLength = 10;

// Units answer a probe at once; a peer that keeps sending must not hold the
// probe thread, and with it the sweep and the owner's destruction, for ever.
constexpr juce::uint32 maxProbeMs = 5000;

static_assert (sizeof (probeText) - 1 == probeBytes, "the probe is sent without a terminating zero");

// Returned by probeInterface: answered means a datagram arrived within the first wait.
enum ProbeResult
{
    answered = 1,
    receiveFailed = -5,
    silent = -6,
    noSocket = 10
};

bool isLetterOrDigit (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c);
}

// Closes the probe socket on every way out of a probe.
struct ProbeSocket
{
    ProbeSocket()
        : handle (PlatformSockets::openBroadcastDatagramSocket (Broadcast::probeSourcePort))
    {
    }
    ~ProbeSocket() { PlatformSockets::closeDatagramSocket (handle); }

    const PlatformSockets::Handle handle;
};
} // namespace

Broadcast::Broadcast (const juce::String& name, juce::ValueTree* stateToUse)
    : state (stateToUse)
    , deviceName (name)
    , stateTexts (*stateToUse, { SERIAL })
{
    // Probe threads take weak references; the shared holder is made here, on
    // the owner's thread, so that they never have to create it.
    const juce::WeakReference<Broadcast> primeWeakReference (this);

    state->addListener (this);

    ipList.ensureStorageAllocated (10);

    // recordReply overwrites slots below a list's size and appends beyond it, so these five empty
    // entries are reused by the first five units.
    for (int i = 0; i < 5; ++i)
        serialList.add ({});

    if (state->isValid())
        state->appendChild (juce::ValueTree (DEVICE_IP_LIST), nullptr);
}

Broadcast::~Broadcast()
{
    state->removeListener (this);

    // A probe still running would go on using this object, so the wait has no
    // limit; the probes watch the flag and end within one wait slice.
    probesMustStop = true;
    // Waits without limit for every job; clearing masterReference afterwards makes posted SERIAL
    // updates skip the counter of this object.
    probePool.removeAllJobs (true, -1);
    masterReference.clear();
}

//==============================================================================
int Broadcast::broadcastToAllInterfaces()
{
    writeLog (1, "Start Broadcast To All Interfaces", __FILE__, 64, deviceName.toStdString());

    publishPropertyAsync (BROADCAST, true);

    {
        const juce::ScopedLock sl (listLock);
        // The lists are not cleared: entries at or past deviceCount are stale and get overwritten.
        deviceCount = 0;
    }

    publishPropertyAsync (DEVICE_COUNT, 0);

    juce::Array<juce::uint32> targets;

    if (!collectProbeTargets (targets))
    {
        publishListSnapshotAsync();
        publishPropertyAsync (BROADCAST, false);
        return -1;
    }

    // Shared with every callback. With three targets and one answer, the last job to finish takes
    // pendingJobs to 0, sees answeredJobs at 1, publishes the list and then clears BROADCAST.
    auto pendingJobs = std::make_shared<std::atomic<int>> (targets.size());
    auto answeredJobs = std::make_shared<std::atomic<int>> (0);

    for (auto target : targets)
    {
        auto onDone = [this, pendingJobs, answeredJobs] (bool found, const juce::String&, const juce::String&)
        {
            if (found)
            {
                ++*answeredJobs;
                publishPropertyAsync (CONNECTION, 1);
            }

            if (--*pendingJobs == 0)
            {
                if (*answeredJobs > 0)
                    publishListSnapshotAsync();

                publishPropertyAsync (BROADCAST, false);
            }
        };

        probePool.addJob (new BroadcastJob (*this, target, std::move (onDone)), true);
    }

    // Returns 1 even when abortRequested ends the wait before all jobs have reported.
    while (*pendingJobs > 0 && !abortRequested)
        juce::Thread::sleep (sweepPollMs);

    writeLog (1, "Ended Broadcast To All Interfaces", __FILE__, 339, deviceName.toStdString());
    return 1;
}

bool Broadcast::collectProbeTargets (juce::Array<juce::uint32>& targets) const
{
    std::vector<Ipv4InterfaceRow> rows;

    if (!NetworkInterfaces::readIpv4Table (rows))
        return false;

    for (const auto& row : rows)
    {
        if (!row.listedByAdapter)
            continue;

        const auto network = row.address & row.mask;
        targets.add (row.broadcastFlag ? (network | ~row.mask) : network);
    }

    // False when no row is listed by an adapter, which makes the sweep return -1.
    return !targets.isEmpty();
}

//==============================================================================
int Broadcast::probeInterface (juce::uint32 broadcastAddress)
{
    // The lambda closes the socket before BROADCAST is cleared.
    const auto result = [&]
    {
        ProbeSocket socket;

        if (socket.handle == PlatformSockets::invalidHandle)
            return noSocket;

        // The send result is not checked; a failed send shows up as silent.
        PlatformSockets::sendDatagram (socket.handle, broadcastAddress, probeTargetPort, probeText,
                                       probeBytes);

        if (waitForReply (socket.handle, firstReplyWaitMs) != 1)
            return silent;

        const auto started = juce::Time::getMillisecondCounter();

        for (;;)
        {
            // The difference is unsigned, so it stays right when the millisecond counter wraps.
            if (juce::Time::getMillisecondCounter() - started >= maxProbeMs)
                return answered;

            if (waitForReply (socket.handle, nextReplyWaitMs) != 1)
                return answered;

            // A receive error, including a datagram too long for the buffer, ends the probe and
            // leaves any later replies unread.
            if (!takeWaitingReply (socket.handle))
                return receiveFailed;
        }
    }();

    publishPropertyAsync (BROADCAST, false);
    return result;
}

bool Broadcast::takeWaitingReply (std::intptr_t socketHandle)
{
    char buffer[replyBufferBytes];
    juce::uint32 sender = 0;
    // With 512 bytes, receiveDatagram accepts at most 511, leaving room for the terminating zero.
    const auto received = PlatformSockets::receiveDatagram (socketHandle, buffer, replyBufferBytes, sender);

    if (received < 0)
        return false;

    handleReply (buffer, (size_t)received, sender);
    return true;
}

void Broadcast::handleReply (const char* data, size_t numBytes, juce::uint32 senderAddress)
{
    // Anyone on the network can answer; the bytes become text only once checked.
    recordReply (UntrustedText::decode (data, numBytes), senderAddress);
}

// Waits in short slices, so that a probe does not outlast its owner's wish to stop.
// @returns 1 a datagram is waiting, 0 none in time or asked to stop, -1 error
int Broadcast::waitForReply (std::intptr_t socketHandle, int timeoutMs) const
{
    const auto started = juce::Time::getMillisecondCounter();

    for (;;)
    {
        if (probesMustStop)
            return 0;

        const auto elapsed = (int)(juce::Time::getMillisecondCounter() - started);

        if (elapsed >= timeoutMs)
            return 0;

        // For a 500 ms wait this polls in slices of at most 10 ms, so probesMustStop is seen
        // within one slice.
        const auto result = PlatformSockets::waitForDatagram (
            socketHandle, juce::jmin (stopCheckSliceMs, timeoutMs - elapsed));

        if (result != 0)
            return result;
    }
}

void Broadcast::recordReply (const juce::String& text, juce::uint32 sender)
{
    if (!namesDevice (text, deviceName))
        return;

    const auto token = serialTokenOf (text);
    const auto ip = NetworkInterfaces::toDottedText (sender);
    const juce::ScopedLock sl (listLock);

    // Kept even when the reply is refused below as a repeat or over a limit.
    lastSerial = token;

    if (!hasRoomFor (ip, token))
        return;

    // Only when SERIAL is empty and no adoption is still on its way to the tree; the counter stops
    // two quick replies from both adopting.
    if (serialIsStillEmpty())
    {
        ++serialAdoptionsInFlight;
        publishPropertyAsync (SERIAL, token);
        foundIp = ip;
    }

    if (deviceCount < ipList.size())
        ipList.set (deviceCount, ip);
    else
        ipList.add (ip);

    if (deviceCount < serialList.size())
        serialList.set (deviceCount, token);
    else
        serialList.add (token);

    ++deviceCount;
    publishPropertyAsync (DEVICE_COUNT, deviceCount);
}

// Whether the unit is new to this sweep and within its bounds; under listLock.
bool Broadcast::hasRoomFor (const juce::String& ip, const juce::String& serial) const
{
    if (deviceCount >= maxDevices)
        return false;

    int fromAddress = 0;

    for (int i = 0; i < deviceCount; ++i)
    {
        if (ipList[i] != ip)
            continue;

        // The same serial from the same address is a repeat. Other serials from one address are
        // counted: with a limit of 2 and two entries already from ip, the count reaches 2 and
        // refuses.
        if (serialList[i] == serial || ++fromAddress >= maxDevicesPerAddress)
            return false;
    }

    return true;
}

bool Broadcast::serialIsStillEmpty() const
{
    return serialAdoptionsInFlight == 0 && stateTexts.get (SERIAL).isEmpty();
}

bool Broadcast::namesDevice (const juce::String& replyText, const juce::String& name)
{
    if (name.isEmpty())
        return false;

    // For name Unit and text Unit2 Unit, the match at 0 is followed by a digit and rejected; the
    // one at 6 is free on both sides and accepted.
    for (auto start = replyText.indexOf (name); start >= 0; start = replyText.indexOf (start + 1, name))
    {
        const auto end = start + name.length();
        const auto freeBefore = start == 0 || !isLetterOrDigit (replyText[start - 1]);
        const auto freeAfter = end >= replyText.length() || !isLetterOrDigit (replyText[end]);

        if (freeBefore && freeAfter)
            return true;
    }

    return false;
}

juce::String Broadcast::serialTokenOf (const juce::String& replyText)
{
    const auto colon = replyText.indexOfChar (':');
    // The token starts three characters after the first colon, or at index 2 without one.
    // substring clamps to the text, so for xx:  ABCDEFGHIJKL the start is 5 and the token is
    // ABCDEFGHIJ, and a short text gives a shorter or empty token.
    const auto start = colon >= 0 ? colon + 3 : 2;
    return replyText.substring (start, start + serialTokenLength);
}

//==============================================================================
void Broadcast::publishPropertyAsync (const juce::Identifier& id, const juce::var& value)
{
    // Every SERIAL publish counts as an adoption and lowers serialAdoptionsInFlight once it has
    // been applied.
    const auto isAdoption = id == SERIAL;

    if (MessageThreadCall::isCurrentThread())
    {
        state->setProperty (id, value, nullptr);

        if (isAdoption)
            --serialAdoptionsInFlight;

        return;
    }

    juce::WeakReference<Broadcast> weakThis (this);

    // The tree is written through its own handle even if this object is gone; the counter is
    // touched only while weakThis is alive.
    juce::MessageManager::callAsync (
        [tree = makePostedStateHandle (*state), id, value, isAdoption, weakThis]
        {
            tree->setProperty (id, value, nullptr);

            if (isAdoption && weakThis != nullptr)
                --weakThis->serialAdoptionsInFlight;
        });
}

void Broadcast::publishListSnapshotAsync()
{
    DeviceList entries;

    {
        // Copied under the lock so that the tree is written outside it.
        const juce::ScopedLock sl (listLock);

        for (int i = 0; i < deviceCount; ++i)
            entries.emplace_back (ipList[i], serialList[i]);
    }

    MessageThreadCall::runOrPost (this, [entries = std::move (entries)] (Broadcast& owner)
                                  { owner.rebuildDeviceList (entries); });
}

void Broadcast::rebuildDeviceList (const DeviceList& entries)
{
    if (!state->isValid())
        return;

    // Looked up each time: a preset load gives the state a new tree, with a
    // copy of the list that nothing else would keep up to date.
    auto list = state->getOrCreateChildWithName (DEVICE_IP_LIST, nullptr);
    writeDeviceList (list, entries);
}

} // namespace YAV
