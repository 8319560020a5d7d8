#include "KnobBatchProcessor.h"

#include "platform/NetworkInterfaces.h"
#include "platform/PlatformSockets.h"
#include "platform/ScopedStreamSocket.h"

#include <cmath>

namespace
{
using YAV::PlatformSockets;

// How soon a wait for the unit's answer notices that the sender is going.
constexpr int answerPollMs = 10;

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

/** The request line the unit must see verbatim: everything after the address,
    "/knob?1/127/10/1", taken from a URL that was never split into parameters. */
juce::String requestTargetOf (const juce::URL& url)
{
    return "/" + url.getSubPath (false);
}

juce::String requestTextFor (const juce::URL& url)
{
    return "GET " + requestTargetOf (url) + " HTTP/1.1\r\n" + "Host: " + url.getDomain() + "\r\n" +
           "Connection: close\r\n\r\n";
}

bool writeAll (PlatformSockets::Handle socket, const juce::String& text)
{
    const auto* data = text.toRawUTF8();
    const auto size = (int)text.getNumBytesAsUTF8();

    for (int sent = 0; sent < size;)
    {
        const auto written = PlatformSockets::sendOnce ((int)socket, data + sent, size - sent);

        if (written <= 0)
            return false;

        sent += written;
    }

    return true;
}
} // namespace

KnobBatchProcessor::KnobBatchProcessor()
    : juce::Thread ("Knob sender")
{
    startThread();
}

KnobBatchProcessor::~KnobBatchProcessor()
{
    // A connection attempt or a wait for an answer notices within one short
    // slice, so the wait below ends at once whatever the network does; its
    // bound only keeps a host from hanging should the thread ever be stuck.
    // Values not yet sent are dropped.
    stopping = true;
    signalThreadShouldExit();
    wakeSignal.signal();
    stopThread (stopTimeoutMs);
}

void KnobBatchProcessor::setKnob (const juce::String& identifier, float value, const juce::String& ip,
                                  int port)
{
    {
        const juce::ScopedLock lock (pendingLock);

        if (ip != targetIp || port != targetPort)
            dropValuesOfOtherUnit();

        if (pendingValues.size() == 0)
            firstPendingAt = now();

        pendingValues.set (identifier, juce::String (value));
        targetIp = ip;
        targetPort = port;
    }

    wakeSignal.signal();
}

void KnobBatchProcessor::unitChanged()
{
    const juce::ScopedLock lock (pendingLock);
    dropValuesOfOtherUnit();
}

// Under pendingLock. A value meant for one unit would overwrite another's
// control, or the same unit's after its own values were taken over.
void KnobBatchProcessor::dropValuesOfOtherUnit()
{
    ++unitGeneration;
    pendingValues.clear();
    valuesInRequest.clear();
}

void KnobBatchProcessor::setValueSource (std::function<void()> source)
{
    const std::lock_guard<std::mutex> lock (valueSourceLock);
    valueSource = std::move (source);
}

void KnobBatchProcessor::valuesHandedOver() noexcept
{
    wakeSignal.signal();
}

juce::Array<float> KnobBatchProcessor::valuesUnderWay (const juce::String& identifier) const
{
    const juce::ScopedLock lock (pendingLock);
    juce::Array<float> values;

    for (const auto* waiting : { &pendingValues, &valuesInRequest })
        if (waiting->contains (identifier))
            values.add ((*waiting)[identifier].getFloatValue());

    return values;
}

void KnobBatchProcessor::withdraw (const juce::String& identifier)
{
    const juce::ScopedLock lock (pendingLock);
    pendingValues.remove (identifier);
    valuesInRequest.remove (identifier);
}

void KnobBatchProcessor::run()
{
    while (!threadShouldExit())
    {
        collectFromValueSource();
        const auto waitMs = millisecondsUntilNextRequest();

        if (waitMs != 0)
            wakeSignal.wait (waitMs);
        else
            sendPendingValues();
    }
}

void KnobBatchProcessor::collectFromValueSource()
{
    const std::lock_guard<std::mutex> lock (valueSourceLock);

    if (valueSource)
        valueSource();
}

// -1 while nothing is pending: the thread sleeps until a value arrives.
int KnobBatchProcessor::millisecondsUntilNextRequest() const
{
    const juce::ScopedLock lock (pendingLock);

    if (pendingValues.size() == 0)
        return -1;

    const auto due = juce::jmax (firstPendingAt + gatherMs, nextRequestAt);
    return juce::jmax (0, (int)std::ceil (due - now()));
}

void KnobBatchProcessor::sendPendingValues()
{
    Batch batch;
    takePendingValues (batch);

    switch (sendKnobRequest (urlTextFor (batch)))
    {
        case Outcome::answered:
            retryDelayMs = 0;
            requestEnded();
            return;

        case Outcome::noAddress:
            requestEnded();
            return;

        case Outcome::notDelivered:
            retryDelayMs = juce::jlimit (firstRetryDelayMs, longestRetryDelayMs, retryDelayMs * 2);

            if (!keepForRetry (batch))
                retryDelayMs = 0;

            return;
    }
}

void KnobBatchProcessor::takePendingValues (Batch& batch)
{
    const juce::ScopedLock lock (pendingLock);
    batch.ip = targetIp;
    batch.port = targetPort;
    batch.unitGeneration = unitGeneration;
    batch.values.swapWith (pendingValues);
    nextRequestAt = now() + batchPeriodMs;

    valuesInRequest.clear();

    for (juce::HashMap<juce::String, juce::String>::Iterator entry (batch.values); entry.next();)
        valuesInRequest.set (entry.getKey(), entry.getValue());
}

void KnobBatchProcessor::requestEnded()
{
    const juce::ScopedLock lock (pendingLock);
    valuesInRequest.clear();
}

// Values given while the request was under way are newer and stay; the
// others wait for the retry, unless withdrawn meanwhile or meant for a unit
// the link has left since.
bool KnobBatchProcessor::keepForRetry (const Batch& batch)
{
    const juce::ScopedLock lock (pendingLock);

    if (batch.unitGeneration != unitGeneration)
    {
        nextRequestAt = now() + batchPeriodMs;
        return false;
    }

    if (pendingValues.size() == 0)
        firstPendingAt = now();

    for (juce::HashMap<juce::String, juce::String>::Iterator entry (batch.values); entry.next();)
        if (valuesInRequest.contains (entry.getKey()) && !pendingValues.contains (entry.getKey()))
            pendingValues.set (entry.getKey(), entry.getValue());

    valuesInRequest.clear();
    nextRequestAt = now() + retryDelayMs;
    return true;
}

juce::String KnobBatchProcessor::urlTextFor (const Batch& batch)
{
    juce::String urlText ("http://" + batch.ip + ":" + juce::String (batch.port) + "/knob?");
    auto first = true;

    for (juce::HashMap<juce::String, juce::String>::Iterator entry (batch.values); entry.next();)
    {
        if (!first)
            urlText << "/";

        urlText << entry.getKey() << "/" << entry.getValue();
        first = false;
    }

    return urlText;
}

KnobBatchProcessor::Outcome KnobBatchProcessor::sendKnobRequest (const juce::String& urlText)
{
    // The framework's sockets connect with a wait nothing can cut short, so a
    // unit that has gone from the network would hold the sender, and with it
    // the instance's destruction, for the whole connection time-out. This
    // connection is bounded on its own and ends as soon as the sender goes.
    const auto url = juce::URL::createWithoutParsing (urlText);
    // Only an address reaches the socket: a host name would be looked up first,
    // unbounded by the time-out above.
    const auto host = YAV::NetworkInterfaces::canonicalDottedAddress (url.getDomain());

    if (host.isEmpty())
        return Outcome::noAddress;

    const YAV::ScopedStreamSocket socket (
        PlatformSockets::connectStreamSocket (host, url.getPort(), connectionTimeoutMs, stopping));

    if (!socket.isConnected() || !writeAll (socket.handle, requestTextFor (url)))
        return Outcome::notDelivered;

    return waitForAnswer (socket.handle) ? Outcome::answered : Outcome::notDelivered;
}

// The next request waits for this one's answer, so that the unit takes the
// values in the order they were given; the answer's text is not read beyond
// its first bytes.
bool KnobBatchProcessor::waitForAnswer (std::intptr_t socketHandle)
{
    const auto giveUpAt = now() + answerTimeoutMs;

    while (now() < giveUpAt && !stopping)
    {
        const auto ready = PlatformSockets::waitForStreamData (socketHandle, answerPollMs);

        if (ready < 0)
            return false;

        if (ready > 0)
        {
            char firstBytes[256];
            return PlatformSockets::receiveFromStream (socketHandle, firstBytes, (int)sizeof (firstBytes)) >
                   0;
        }
    }

    return false;
}
