#include "KnobBatchProcessor.h"

#include "platform/NetworkInterfaces.h"

#include <cmath>

namespace
{
constexpr int answerPollMs = 50;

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

bool writeAll (juce::StreamingSocket& socket, const juce::String& text)
{
    const auto* data = text.toRawUTF8();
    const auto size = (int)text.getNumBytesAsUTF8();

    for (int sent = 0; sent < size;)
    {
        const auto written = socket.write (data + sent, size - sent);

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
    // A request under way notices within a connection time-out or an answer
    // poll; the thread is waited for, never killed. Values not yet sent are
    // dropped.
    signalThreadShouldExit();
    wakeSignal.signal();
    stopThread (-1);
}

void KnobBatchProcessor::setKnob (const juce::String& identifier, float value, const juce::String& ip,
                                  int port)
{
    {
        const juce::ScopedLock lock (pendingLock);

        if (pendingValues.size() == 0)
            firstPendingAt = now();

        pendingValues.set (identifier, juce::String (value));
        targetIp = ip;
        targetPort = port;
    }

    wakeSignal.signal();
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
            keepForRetry (batch);
            return;
    }
}

void KnobBatchProcessor::takePendingValues (Batch& batch)
{
    const juce::ScopedLock lock (pendingLock);
    batch.ip = targetIp;
    batch.port = targetPort;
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
// others, unless withdrawn meanwhile, wait for the retry, which goes to the
// address given last.
void KnobBatchProcessor::keepForRetry (const Batch& batch)
{
    const juce::ScopedLock lock (pendingLock);

    if (pendingValues.size() == 0)
        firstPendingAt = now();

    for (juce::HashMap<juce::String, juce::String>::Iterator entry (batch.values); entry.next();)
        if (valuesInRequest.contains (entry.getKey()) && !pendingValues.contains (entry.getKey()))
            pendingValues.set (entry.getKey(), entry.getValue());

    valuesInRequest.clear();
    nextRequestAt = now() + retryDelayMs;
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
    // JUCE's own HTTP client on Linux connects with a blocking call that ignores
    // the connection time-out, so a unit that has gone from the network would
    // hold the sender for minutes. The request is therefore made on a socket
    // whose connect is bounded on its own, apart from the wait for the answer.
    const auto url = juce::URL::createWithoutParsing (urlText);
    // Only an address reaches the socket: a host name would be looked up first,
    // unbounded by the time-out above.
    const auto host = YAV::NetworkInterfaces::canonicalDottedAddress (url.getDomain());

    if (host.isEmpty())
        return Outcome::noAddress;

    juce::StreamingSocket socket;

    if (!socket.connect (host, url.getPort(), connectionTimeoutMs) ||
        !writeAll (socket, requestTextFor (url)))
        return Outcome::notDelivered;

    return waitForAnswer (socket) ? Outcome::answered : Outcome::notDelivered;
}

// The next request waits for this one's answer, so that the unit takes the
// values in the order they were given; the answer's text is not read beyond
// its first bytes.
bool KnobBatchProcessor::waitForAnswer (juce::StreamingSocket& socket)
{
    const auto giveUpAt = now() + answerTimeoutMs;

    while (now() < giveUpAt && !threadShouldExit())
    {
        const auto ready = socket.waitUntilReady (true, answerPollMs);

        if (ready < 0)
            return false;

        if (ready > 0)
        {
            char firstBytes[256];
            return socket.read (firstBytes, (int)sizeof (firstBytes), false) > 0;
        }
    }

    return false;
}
