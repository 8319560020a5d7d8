#include "KnobBatchProcessor.h"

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
    while (!threadShouldExit())
    {
        if (collectFromValueSource())
            queuePendingBatch();

        const auto urlText = takeQueuedRequest();

        if (threadShouldExit())
            return;

        if (urlText.isNotEmpty())
            sendKnobRequest (urlText);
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

// The batch goes behind those already waiting; when the last of them is for
// the same unit, the two become one, the newer values winning.
void KnobBatchProcessor::queuePendingBatch()
{
    {
        const juce::ScopedLock lock (pendingLock);

        if (pendingValues.size() == 0)
            return;

        auto* last = queuedBatches.empty() ? nullptr : queuedBatches.back().get();

        if (last == nullptr || last->ip != targetIp || last->port != targetPort)
        {
            auto batch = std::make_unique<Batch>();
            batch->ip = targetIp;
            batch->port = targetPort;
            batch->values.swapWith (pendingValues);
            queuedBatches.push_back (std::move (batch));
        }
        else
        {
            for (juce::HashMap<juce::String, juce::String>::Iterator entry (pendingValues); entry.next();)
                last->values.set (entry.getKey(), entry.getValue());
        }

        pendingValues.clear();
    }

    notify();
}

juce::String KnobBatchProcessor::takeQueuedRequest()
{
    std::unique_ptr<Batch> batch;

    {
        const juce::ScopedLock lock (pendingLock);

        if (queuedBatches.empty())
            return {};

        batch = std::move (queuedBatches.front());
        queuedBatches.pop_front();
    }

    juce::String urlText ("http://" + batch->ip + ":" + juce::String (batch->port) + "/knob?");
    auto first = true;

    for (juce::HashMap<juce::String, juce::String>::Iterator entry (batch->values); entry.next();)
    {
        if (!first)
            urlText << "/";

        urlText << entry.getKey() << "/" << entry.getValue();
        first = false;
    }

    return urlText;
}

void KnobBatchProcessor::sendKnobRequest (juce::String urlText)
{
    // JUCE's own HTTP client on Linux connects with a blocking call that ignores
    // the connection time-out, so a unit that has gone from the network would
    // hold a pool thread for minutes. The request is therefore made on a
    // socket whose connect, send and wait for the answer all keep to 100 ms.
    const auto url = juce::URL::createWithoutParsing (urlText);
    const auto host = url.getDomain();

    if (host.isEmpty())
        return;

    juce::StreamingSocket socket;

    if (!socket.connect (host, url.getPort(), connectionTimeoutMs))
        return;

    const auto request = requestTextFor (url);

    if (socket.write (request.toRawUTF8(), (int)request.getNumBytesAsUTF8()) <= 0)
        return;

    // Waiting for the first bytes of the answer lets the unit finish the
    // exchange before the connection is closed; the answer itself is not read.
    socket.waitUntilReady (true, connectionTimeoutMs);
}
