#include "KnobBatchProcessor.h"

#include "platform/NetworkInterfaces.h"

namespace
{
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
} // namespace

KnobBatchProcessor::KnobBatchProcessor()
    : juce::Thread ("Knob sender")
{
    startThread();
    startTimer (batchPeriodMs);
}

KnobBatchProcessor::~KnobBatchProcessor()
{
    stopTimer();

    // A request under way ends within its time-outs; the thread is waited for,
    // never killed. Values not yet sent are dropped.
    stopThread (-1);
}

void KnobBatchProcessor::setKnob (const juce::String& identifier, float value, const juce::String& ip,
                                  int port)
{
    const juce::ScopedLock lock (pendingLock);
    pendingValues.set (identifier, juce::String (value));
    targetIp = ip;
    targetPort = port;
    ++valuesGiven;
}

void KnobBatchProcessor::timerCallback()
{
    queuePendingBatch();
}

void KnobBatchProcessor::setValueSource (std::function<void()> source)
{
    const std::lock_guard<std::mutex> lock (valueSourceLock);
    valueSource = std::move (source);
}

void KnobBatchProcessor::run()
{
    auto lastRequestAnswered = true;

    while (!threadShouldExit())
    {
        if (collectFromValueSource())
            queuePendingBatch();

        const auto urlText = takeQueuedRequest (lastRequestAnswered);

        if (threadShouldExit())
            return;

        if (urlText.isNotEmpty())
            lastRequestAnswered = sendKnobRequest (urlText);
        else
            wait (batchPeriodMs);
    }
}

bool KnobBatchProcessor::collectFromValueSource()
{
    const std::lock_guard<std::mutex> lock (valueSourceLock);

    if (!valueSource)
        return false;

    const auto countOf = [this]
    {
        const juce::ScopedLock pending (pendingLock);
        return valuesGiven;
    };

    const auto before = countOf();
    valueSource();
    return countOf() != before;
}

void KnobBatchProcessor::queuePendingBatch()
{
    {
        const juce::ScopedLock lock (pendingLock);

        if (pendingValues.size() == 0)
            return;

        auto batch = std::make_unique<Batch>();
        batch->ip = targetIp;
        batch->port = targetPort;
        batch->values.swapWith (pendingValues);
        queuedBatches.push_back (std::move (batch));
    }

    notify();
}

// The batches waiting for the first one's unit become one request. While that
// unit answers, they are merged, the newer values winning, so that no value's
// last change is lost; once it has failed to answer, the newest supersedes
// the others, so that a unit that has gone costs one request per attempt.
// Batches for another unit keep their place behind.
juce::String KnobBatchProcessor::takeQueuedRequest (bool unitAnswered)
{
    std::unique_ptr<Batch> request;

    {
        const juce::ScopedLock lock (pendingLock);

        for (auto it = queuedBatches.begin(); it != queuedBatches.end();)
        {
            if (request != nullptr && ((*it)->ip != request->ip || (*it)->port != request->port))
            {
                ++it;
                continue;
            }

            if (request == nullptr || !unitAnswered)
                request = std::move (*it);
            else
                for (juce::HashMap<juce::String, juce::String>::Iterator entry ((*it)->values); entry.next();)
                    request->values.set (entry.getKey(), entry.getValue());

            it = queuedBatches.erase (it);
        }
    }

    if (request == nullptr)
        return {};

    juce::String urlText ("http://" + request->ip + ":" + juce::String (request->port) + "/knob?");
    auto first = true;

    for (juce::HashMap<juce::String, juce::String>::Iterator entry (request->values); entry.next();)
    {
        if (!first)
            urlText << "/";

        urlText << entry.getKey() << "/" << entry.getValue();
        first = false;
    }

    return urlText;
}

bool KnobBatchProcessor::sendKnobRequest (juce::String urlText)
{
    // JUCE's own HTTP client on Linux connects with a blocking call that ignores
    // the connection time-out, so a unit that has gone from the network would
    // hold the sender for minutes. The request is therefore made on a socket
    // whose connect, send and wait for the answer all keep to 100 ms.
    const auto url = juce::URL::createWithoutParsing (urlText);
    // Only an address reaches the socket: a host name would be looked up first,
    // unbounded by the time-out above.
    const auto host = YAV::NetworkInterfaces::canonicalDottedAddress (url.getDomain());

    if (host.isEmpty())
        return false;

    juce::StreamingSocket socket;

    if (!socket.connect (host, url.getPort(), connectionTimeoutMs))
        return false;

    const auto request = requestTextFor (url);

    if (socket.write (request.toRawUTF8(), (int)request.getNumBytesAsUTF8()) <= 0)
        return false;

    // Waiting for the first bytes of the answer lets the unit finish the
    // exchange before the connection is closed; the answer itself is not read.
    return socket.waitUntilReady (true, connectionTimeoutMs) > 0;
}
