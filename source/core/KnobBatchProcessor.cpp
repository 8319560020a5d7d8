#include "KnobBatchProcessor.h"

#include "platform/NetworkInterfaces.h"

namespace
{
constexpr int shutdownWaitMs = KnobBatchProcessor::connectionTimeoutMs;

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
{
    startTimer (batchPeriodMs);
}

KnobBatchProcessor::~KnobBatchProcessor()
{
    stopTimer();
    requestPool.removeAllJobs (true, shutdownWaitMs);
}

void KnobBatchProcessor::setKnob (const juce::String& identifier, float value, const juce::String& ip,
                                  int port)
{
    const juce::ScopedLock lock (pendingLock);
    pendingValues.set (identifier, juce::String (value));
    targetIp = ip;
    targetPort = port;
}

void KnobBatchProcessor::timerCallback()
{
    const juce::ScopedLock lock (pendingLock);

    if (pendingValues.size() == 0)
        return;

    juce::String urlText ("http://" + targetIp + ":" + juce::String (targetPort) + "/knob?");
    auto first = true;

    for (juce::HashMap<juce::String, juce::String>::Iterator entry (pendingValues); entry.next();)
    {
        if (!first)
            urlText << "/";

        urlText << entry.getKey() << "/" << entry.getValue();
        first = false;
    }

    requestPool.addJob ([urlText] { sendKnobRequest (urlText); });
    pendingValues.clear();
}

void KnobBatchProcessor::sendKnobRequest (juce::String urlText)
{
    // JUCE's own HTTP client on Linux connects with a blocking call that ignores
    // the connection time-out, so a unit that has gone from the network would
    // hold a pool thread for minutes. The request is therefore made on a
    // socket whose connect, send and wait for the answer all keep to 100 ms.
    const auto url = juce::URL::createWithoutParsing (urlText);
    // Only an address reaches the socket: a host name would be looked up first,
    // unbounded by the time-out above.
    const auto host = YAV::NetworkInterfaces::canonicalDottedAddress (url.getDomain());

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
