/*
 * Speaks HTTP/1.1 to the unit over raw TCP: request turns the address into dotted form, connects,
 * sends one GET and collects the reply with readReply, which stops on close, silence, size or
 * total time. httpGet and httpGetStatus wrap request and differ only in how failure is reported.
 * Waits are cut into 10 ms slices that check the aborted flag, so abortAllWaits ends them.
 * SLAVE_CONNECTED_IP follows DEVICE_IP through the tree listener.
 */
#include "TcpIp.h"

#include "ConstructionScope.h"
#include "LogWriter.h"
#include "NetworkPorts.h"
#include "PostedStateHandle.h"
#include "StateIdentifiers.h"
#include "UntrustedText.h"
#include "platform/NetworkInterfaces.h"
#include "platform/PlatformSockets.h"
#include "platform/ScopedStreamSocket.h"

#include <juce_events/juce_events.h>

#include <cstring>

namespace YAV
{

using namespace StateIdentifiers;

namespace
{
constexpr int readChunkBytes = 4096;
constexpr int firstReplyCapacity = 256;
const juce::String errorText ("Error");

/** Waits up to timeoutMs for the socket to become readable, in slices so
    that an abort ends the wait. */
bool waitUntilReadable (PlatformSockets::Handle socket, int timeoutMs, const std::atomic<bool>& aborted)
{
    const auto start = juce::Time::getMillisecondCounter();

    for (;;)
    {
        // Time left is recomputed each slice from the start, so the whole wait stays within
        // timeoutMs.
        const auto left = timeoutMs - (int)(juce::Time::getMillisecondCounter() - start);

        if (left <= 0 || aborted)
            return false;

        const auto ready = PlatformSockets::waitForStreamData (socket, juce::jmin (TcpIp::waitSliceMs, left));

        // 0 means the slice passed and the loop waits on; any other value ends the wait, true only
        // for 1.
        if (ready != 0)
            return ready == 1;
    }
}

enum RequestResult
{
    replied = 1,
    missingArgument = -3,
    noConnection = -6,
    sendFailed = -7
};
} // namespace

TcpIp::TcpIp (const juce::String&, juce::ValueTree* stateToUse)
    : state (stateToUse)
    , stateTexts (*stateToUse, { DEVICE_IP, DEVICE_NAME })
    , httpPort (stateToUse->hasProperty (HTTP_PORT) ? (int)stateToUse->getProperty (HTTP_PORT)
                                                    : NetworkPorts::defaultHttpPort)
{
    // Bound to the root's DEVICE_IP so the listener can read the new address when it changes.
    deviceIpValue.referTo (state->getPropertyAsValue (DEVICE_IP, nullptr));
    state->addListener (this);
}

TcpIp::~TcpIp()
{
    state->removeListener (this);
}

juce::String TcpIp::httpGet (const juce::String& page, const juce::String& ip)
{
    if (page.isEmpty())
        writeLog (202, "No webpage specified", __FILE__, 135, stateTexts.get (DEVICE_NAME).toStdString());

    juce::String reply;
    // Every result but replied becomes the error text, so callers of httpGet cannot tell the
    // causes apart.
    return request (page, ip, reply) == replied ? reply : errorText;
}

int TcpIp::httpGetStatus (const juce::String& page, const juce::String& ip, juce::String* replyOut)
{
    if (page.isEmpty())
        writeLog (202, "No webpage specified", __FILE__, 199, stateTexts.get (DEVICE_NAME).toStdString());

    juce::String reply;
    const auto result = request (page, ip, reply);

    if (result == replied && replyOut != nullptr)
        *replyOut = reply;

    return result;
}

int TcpIp::request (const juce::String& page, const juce::String& ip, juce::String& reply)
{
    if (page.isEmpty() || ip.isEmpty())
        return missingArgument;

    // A host name would be looked up first, for as long as the resolver likes.
    const auto address = NetworkInterfaces::canonicalDottedAddress (ip);

    if (address.isEmpty())
        return noConnection;

    // One connection attempt, polled in short slices, so that an abort ends
    // it at once where the framework's connect could not be cut short.
    const ScopedStreamSocket socket (
        PlatformSockets::connectStreamSocket (address, httpPort, connectTimeoutMs, aborted));

    if (!socket.isConnected())
        return noConnection;

    // Connection: close makes the unit end its reply by closing, which readReply takes as the end.
    const auto text = "GET " + page + " HTTP/1.1\r\nHost: " + ip + "\r\nConnection: close\r\n\r\n";
    const auto bytes = (int)text.getNumBytesAsUTF8();

    if (PlatformSockets::sendOnce ((int)socket.handle, text.toRawUTF8(), bytes) < 0)
        return sendFailed;

    const auto received = readReply (socket.handle);

    // Decoded by UntrustedText from exactly the bytes received; the same text becomes the shared
    // last response.
    reply = UntrustedText::decode (static_cast<const char*> (received.getData()), received.getSize());
    setLastResponse (reply);
    return replied;
}

// Reads until the unit closes, stays silent for silenceTimeoutMs, or one of the
// limits is reached; what has arrived by then is the reply.
juce::MemoryBlock TcpIp::readReply (std::intptr_t socket)
{
    juce::MemoryBlock received;
    received.ensureSize (firstReplyCapacity);
    size_t used = 0;
    char chunk[readChunkBytes];
    const auto start = juce::Time::getMillisecondCounter();

    while (used < maxReplyBytes)
    {
        const auto elapsed = juce::Time::getMillisecondCounter() - start;

        if (elapsed >= maxExchangeMs)
            break;

        // Example: 29500 ms into the exchange a wait gets min(2000, 500) = 500 ms, so both the
        // silence and the total limit hold.
        const auto wait = juce::jmin ((juce::uint32)silenceTimeoutMs, maxExchangeMs - elapsed);

        if (!waitUntilReadable (socket, (int)wait, aborted))
            break;

        // Example: with 100 bytes of room left below the 1 MiB cap only 100 are asked for, so the
        // reply never exceeds it.
        const auto wanted = (int)juce::jmin ((size_t)readChunkBytes, maxReplyBytes - used);
        const auto got = PlatformSockets::receiveFromStream (socket, chunk, wanted);

        // Zero or less is taken as the unit having closed or failed; what arrived so far is kept.
        if (got < 1)
            break;

        received.ensureSize (used + (size_t)got, false);
        received.copyFrom (chunk, (int)used, (size_t)got);
        used += (size_t)got;
    }

    received.setSize (used);
    return received;
}

juce::String TcpIp::bodyOf (const juce::String& reply)
{
    // CRLF is tried first; example: "HTTP/1.1 200 OK\r\n\r\n{x}" gives {x}, and a bare LF blank
    // line is the fallback.
    for (const auto* headersEnd : { "\r\n\r\n", "\n\n" })
        if (const auto at = reply.indexOf (headersEnd); at >= 0)
            return reply.substring (at + (int)std::strlen (headersEnd));

    return {};
}

juce::String TcpIp::getLastResponse() const
{
    const juce::SpinLock::ScopedLockType sl (lastResponseLock);
    return lastResponse;
}

void TcpIp::setLastResponse (juce::String reply)
{
    const juce::SpinLock::ScopedLockType sl (lastResponseLock);
    // Swapping holds the spin lock for an exchange only; the old text leaves with the parameter.
    std::swap (lastResponse, reply);
}

int TcpIp::checkConnection (const juce::String& ip)
{
    if (aborted)
        return 0;

    const auto target = ip.isNotEmpty() ? ip : stateTexts.get (DEVICE_IP);
    return PlatformSockets::testTcpConnect (target, httpPort, reachabilityTimeoutMs, &aborted);
}

void TcpIp::abortAllWaits()
{
    aborted = true;
}

void TcpIp::setSlaveConnectedIp (const juce::String& ip)
{
    // When ConstructionScope allows writing now the property is set directly; otherwise it is
    // posted, and posted messages run in call order.
    if (ConstructionScope::mayWriteStateNow())
    {
        state->setProperty (SLAVE_CONNECTED_IP, ip, nullptr);
        return;
    }

    juce::MessageManager::callAsync ([tree = makePostedStateHandle (*state), ip]
                                     { tree->setProperty (SLAVE_CONNECTED_IP, ip, nullptr); });
}

void TcpIp::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // Any DEVICE_IP change, from any source, is copied to SLAVE_CONNECTED_IP.
    if (property == DEVICE_IP)
        setSlaveConnectedIp (deviceIpValue.toString());
}

void TcpIp::valueTreeRedirected (juce::ValueTree&)
{
    // A redirected tree has a different DEVICE_IP property, so the Value is rebound to it.
    deviceIpValue.referTo (state->getPropertyAsValue (DEVICE_IP, nullptr));
}

} // namespace YAV
