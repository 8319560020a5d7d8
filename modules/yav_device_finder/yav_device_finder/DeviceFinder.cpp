/*
 * Answers questions about units over HTTP through the TcpIp client: the serial from page /dinfo,
 * the data port from /info, and whether the stored unit is reachable and is ours. findDevice tries
 * the state's DEVICE_IP first, otherwise runs a Broadcast sweep and picks among the recorded
 * addresses by serial. State writes go through publishProperty and appendChildToRoot, which write
 * directly on the message thread and post from other threads. So found addresses travel in
 * out-parameters, and waitForPostedWrites lets pending writes land before SERIAL is read back.
 */
#include "DeviceFinder.h"

#include "yav_broadcast/Broadcast.h"
#include "LogWriter.h"
#include "MessageThreadCall.h"
#include "NetworkPorts.h"
#include "PostedStateHandle.h"
#include "StateIdentifiers.h"
#include "yav_tcp_ip/TcpIp.h"

#include <juce_events/juce_events.h>

namespace YAV
{

using namespace StateIdentifiers;

namespace
{
const juce::String errorText ("Error");
const juce::String serialMarker ("SNR: \"");
// A /dinfo reply, raw headers included, shorter than this counts as a failed request and is
// logged.
constexpr int minimumInfoLength = 200;
// Goes into the state, which is saved with the project; a unit's serial is
// a few characters.
constexpr int maxSerialLength = 64;
// Each try may last up to TcpIp's 5 s reachability timeout, so an unreachable address costs up to
// about 15 s.
constexpr int pingTries = 3;

// Long enough for an idle message thread to take what a sweep posted, short
// enough not to hold up a processor that is closing.
constexpr int postedWritesWaitMs = 1000;
// How soon a wait for posted writes notices that its owner is going.
constexpr int postedWritesSliceMs = 10;

// Reads a decimal number the C way: leading white space, an optional sign,
// then digits up to the first other character; no digit gives 0.
int readLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (p.isWhitespace())
        ++p;

    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    juce::int64 value = 0;

    // The bound stops accumulating once the value passes the int range, so a long run of digits
    // cannot overflow the 64-bit value.
    for (; p.isDigit() && value <= 0x7fffffff; ++p)
        value = value * 10 + (*p - '0');

    return (int)(negative ? -value : value);
}
} // namespace

DeviceFinder::DeviceFinder (TcpIp* client, Broadcast* sweeper, juce::ValueTree* stateToUse)
    : tcpIp (client)
    , broadcast (sweeper)
    , state (stateToUse)
    , stateTexts (*stateToUse, { DEVICE_IP, DEVICE_NAME, SERIAL })
    , dnameArrayTree (DNAME_ARRAY)
{
    state->addListener (this);
    state->appendChild (dnameArrayTree, nullptr);
}

DeviceFinder::~DeviceFinder()
{
    state->removeListener (this);
}

//==============================================================================
juce::String DeviceFinder::GetSerialFromDevice (const juce::String& ip)
{
    const auto reply = tcpIp->httpGet ("/dinfo", ip);

    if (reply == errorText)
        return errorText;

    const auto notFound = reply.indexOf ("Error 404") > 0;
    const auto tooShort = reply.length() < minimumInfoLength;

    if (notFound || tooShort)
    {
        const auto reach = reachOfStoredDevice();

        if (notFound)
            log (101, "Error in GetSerialFromDevice, find 404 " + reach, 80);

        if (tooShort)
            log (101, describeShortReply ("GetSerialFromDevice", reply, reach), 86);

        return errorText;
    }

    // Example: a reply containing SNR: "AB12" gives start at the S, first just past the opening
    // quote, end at the closing quote, and the serial AB12.
    const auto start = reply.indexOf (serialMarker);

    if (start < 0)
        return errorText;

    const auto first = start + serialMarker.length();
    const auto end = reply.indexOf (first, "\"");

    // No closing quote, or a serial longer than 64 characters, is treated like no serial.
    return end < 0 || end - first > maxSerialLength ? errorText : reply.substring (first, end);
}

int DeviceFinder::getDevicePort (const juce::String& ip)
{
    int status = 0;
    juce::String reply;

    {
        const juce::ScopedLock sl (infoLock);
        status = tcpIp->httpGetStatus ("/info", ip, &reply);
    }

    // Only a failed connection or send publishes -1; the 500 and missing-key cases below return -1
    // and leave DEVICE_PORT as it was.
    if (status < 0)
    {
        publishProperty (DEVICE_PORT, -1);
        return -1;
    }

    if (reply.contains ("HTTP/1.1 500"))
        return -1;

    // Only the body is the unit's page: a header may say "port" too.
    const auto body = TcpIp::bodyOf (reply);
    const auto key = body.indexOf ("port");

    if (key < 0)
        return -1;

    // The number stands seven characters after the "p", past `port": `.
    const auto portText = body.substring (key + 7, key + 12);
    // Example: body {"port": 5000, ...} gives portText "5000," and port 5000; a body ending right
    // after "port" gives empty text, so nothing is published.
    auto port = readLeadingInteger (portText);

    // Whatever else the five characters say is no port: a receiver would
    // try to bind it for ever.
    if (!NetworkPorts::isValidPort (port))
        port = 0;

    if (portText.isNotEmpty())
        publishProperty (DEVICE_PORT, port);

    return port;
}

int DeviceFinder::pingDevice()
{
    return pingAddress (stateTexts.get (DEVICE_IP));
}

int DeviceFinder::CheckRightDevice()
{
    return checkRightDeviceAt (stateTexts.get (DEVICE_IP));
}

//==============================================================================
int DeviceFinder::findDevice()
{
    // Marks the search as running; each return path below clears DEVICE_FINDER_SEARCHING.
    publishProperty (SEARCHING_DEVICE_NUMBER, 1);

    juce::String ip;

    if (checkStoredDevice (ip) >= 1)
    {
        log (35, "Device gefunden ", 160);
        publishFoundDevice (ip);
        publishProperty (DEVICE_FINDER, false);
        publishProperty (CONNECTION, true);
        publishProperty (DEVICE_CHECKER, false);
        publishProperty (DEVICE_FINDER_RESULT, 1);
        publishProperty (DEVICE_FINDER_SEARCHING, false);
        return 1;
    }

    const auto result = searchByBroadcast (ip);

    if (result == 1)
    {
        log (35, " Mit Broadcast Device gefunden ", 183);
        publishFoundDevice (ip);
        publishProperty (DEVICE_FINDER, false);
        publishProperty (CONNECTION, true);
        publishProperty (DEVICE_FINDER_RESULT, 1);
        publishProperty (DEVICE_FINDER_SEARCHING, false);
        return 1;
    }

    // 10 and 12 come only when the sweep recorded several units and none was taken: the
    // wrong-serial alert is raised and the search still reports 1.
    if (result == 10 || result == 12)
    {
        publishProperty (SERIAL_ALERT_WRONG_SERIAL, true);
        publishProperty (DEVICE_FINDER_RESULT, 1);
        publishProperty (DEVICE_FINDER_SEARCHING, false);
        return 1;
    }

    // -10 means the sweep recorded no unit; -1 and -2 only clear the searching flag.
    if (result == -10)
    {
        publishProperty (DEVICE_FINDER, false);
        publishProperty (DEVICE_FINDER_RESULT, -1);
    }

    publishProperty (DEVICE_FINDER_SEARCHING, false);
    return -1;
}

// The address is handed on rather than read back from the state: a write
// made on a worker thread reaches the state only later, on the message thread.
void DeviceFinder::publishFoundDevice (const juce::String& ip)
{
    publishProperty (SERIAL, GetSerialFromDevice (ip));
    publishProperty (DEVICE_PORT, getDevicePort (ip));
}

int DeviceFinder::checkStoredDevice (juce::String& confirmedIp)
{
    const auto ip = stateTexts.get (DEVICE_IP);

    if (ip.isEmpty())
        return -1;

    tcpIp->setSlaveConnectedIp (ip);

    if (pingAddress (ip) < 1)
        return -1;

    const auto identity = checkRightDeviceAt (ip);

    if (identity == 1)
    {
        confirmedIp = ip;
        return 1;
    }

    // 2 means the unit answered but its /dinfo lacks the stored serial; the stored address is
    // kept.
    if (identity == 2)
        return -1;

    log (121, "Could load a ip and a device is answering but has not the right device name or serial number",
         399);

    // The stored address is cleared only when the unit's /dinfo yields no serial at all, not
    // merely when it fails the name check.
    if (GetSerialFromDevice (ip) == errorText)
        publishProperty (DEVICE_IP, juce::String());

    return -1;
}

int DeviceFinder::searchByBroadcast (juce::String& chosenIp)
{
    if (broadcast->broadcastToAllInterfaces() < 1)
        return -1;

    juce::StringArray ips;

    {
        const juce::ScopedLock sl (broadcast->listLock);

        for (int i = 0; i < broadcast->deviceCount; ++i)
            ips.add (broadcast->ipList[i]);
    }

    // A single recorded unit is taken without comparing serials; DEVICE_IP is published before the
    // ping, so it stays set even when the ping fails and -2 is returned.
    if (ips.size() == 1)
    {
        const auto ip = ips[0];
        tcpIp->setSlaveConnectedIp (ip);
        publishProperty (DEVICE_IP, ip);

        if (pingAddress (ip) < 1)
            return -2;

        const auto serial = GetSerialFromDevice (ip);

        if (serial == errorText)
            return -1;

        publishProperty (SERIAL, serial);
        chosenIp = ip;
        return 1;
    }

    if (ips.isEmpty())
        return -10;

    // The sweep may have adopted the first unit's serial; let that write land.
    waitForPostedWrites();
    const auto wanted = stateTexts.get (SERIAL);

    for (const auto& ip : ips)
    {
        if (ip.isEmpty())
            continue;

        const auto serial = GetSerialFromDevice (ip);

        if (serial == errorText)
            continue;

        // With no stored serial the first unit that yields one is taken; otherwise only an exact
        // match is.
        if (wanted.isEmpty() || serial == wanted)
        {
            tcpIp->setSlaveConnectedIp (ip);
            publishProperty (DEVICE_IP, ip);
            publishProperty (SERIAL, serial);
            chosenIp = ip;
            return 1;
        }

        // Each unit with a readable but different serial becomes one SERIAL_ARRAY child of the
        // root holding a SERIAL_ARRAY_ITEM.
        juce::ValueTree item (SERIAL_ARRAY_ITEM);
        item.setProperty (SERIAL, serial, nullptr);
        juce::ValueTree entry (SERIAL_ARRAY);
        entry.appendChild (item, nullptr);
        appendChildToRoot (entry);
    }

    // Lets these appends and any serial the sweep adopted land first; then 12 means a serial is
    // stored and 10 that none is.
    waitForPostedWrites();
    return stateTexts.get (SERIAL).isNotEmpty() ? 12 : 10;
}

// The message thread may be the owner's destructor waiting for this search:
// the writes then never land, and the wait ends as soon as the owner has
// asked the client to stop.
void DeviceFinder::waitForPostedWrites() const
{
    // On the message thread the posted writes queue behind this call and cannot run, so waiting
    // would only stall it.
    if (MessageThreadCall::isCurrentThread())
        return;

    // Shared so that the posted lambda keeps the event alive if the wait gives up first.
    auto done = std::make_shared<juce::WaitableEvent>();

    // Messages run in the order they were posted, so the signal means every write posted before it
    // has landed; a failed post means no wait.
    if (!juce::MessageManager::callAsync ([done] { done->signal(); }))
        return;

    for (auto waited = 0; waited < postedWritesWaitMs && !tcpIp->isAborted(); waited += postedWritesSliceMs)
        if (done->wait (postedWritesSliceMs))
            return;
}

int DeviceFinder::checkRightDeviceAt (const juce::String& ip)
{
    juce::String reply;

    // -2 covers every request failure: empty address, no connection or failed send.
    if (tcpIp->httpGetStatus ("/dinfo", ip, &reply) < 0)
        return -2;

    const auto notFound = reply.indexOf ("404") > 0;
    const auto tooShort = reply.length() < minimumInfoLength;

    if (notFound || tooShort)
    {
        const auto reach = reachOfStoredDevice();

        if (notFound)
            log (101, "Error in CheckRightDevice, find 404", 441);

        if (tooShort)
            log (101, describeShortReply ("CheckRightDevice", reply, reach), 449);

        return -1;
    }

    const auto name = stateTexts.get (DEVICE_NAME);
    const auto serial = stateTexts.get (SERIAL);

    // Both checks are plain substring tests on the whole raw reply, skipped when the stored name
    // or serial is empty; a name mismatch is reported before a serial mismatch.
    if (name.isNotEmpty() && !reply.contains (name))
        return -1;

    if (serial.isNotEmpty() && !reply.contains (serial))
        return 2;

    return 1;
}

int DeviceFinder::pingAddress (const juce::String& ip)
{
    if (ip.isEmpty())
        return -1;

    // Stops at the first try that connects; after abortAllWaits each checkConnection returns 0 at
    // once.
    for (int i = 0; i < pingTries; ++i)
        if (tcpIp->checkConnection (ip) > 0)
            return 1;

    return -1;
}

juce::String DeviceFinder::reachOfStoredDevice()
{
    return juce::String (tcpIp->checkConnection ({}));
}

juce::String DeviceFinder::describeShortReply (const char* where, const juce::String& reply,
                                               const juce::String& reach)
{
    return "Error in " + juce::String (where) + ", length is " + juce::String (reply.length()) +
           " returned = " + reply + " " + reach;
}

//==============================================================================
void DeviceFinder::publishProperty (const juce::Identifier& id, const juce::var& value) const
{
    if (MessageThreadCall::isCurrentThread())
    {
        state->setProperty (id, value, nullptr);
        return;
    }

    juce::MessageManager::callAsync ([tree = makePostedStateHandle (*state), id, value]
                                     { tree->setProperty (id, value, nullptr); });
}

void DeviceFinder::appendChildToRoot (juce::ValueTree child) const
{
    if (MessageThreadCall::isCurrentThread())
    {
        state->appendChild (child, nullptr);
        return;
    }

    juce::MessageManager::callAsync ([tree = makePostedStateHandle (*state), child]() mutable
                                     { tree->appendChild (child, nullptr); });
}

void DeviceFinder::log (int code, const juce::String& message, int line) const
{
    // The line number is the one the caller passes, not this line; the device name comes from the
    // mirrored state.
    writeLog (code, message, __FILE__, line, stateTexts.get (DEVICE_NAME).toStdString());
}

} // namespace YAV
