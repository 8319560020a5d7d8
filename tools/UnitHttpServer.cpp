/*
 * Serves one HTTP request per TCP connection on behalf of a Responder. A listener thread polls
 * every 50 ms so it can notice stop, accepts sockets, and hands each one to a Connection thread
 * kept in an owned array under connectionLock. A connection reads the request head and calls
 * respond at once, so the request takes effect before any delay. It then waits the reply delay,
 * sends according to the behaviour it read when it began, and closes. stop ends the listener
 * thread before closing the connections.
 */
#include "UnitHttpServer.h"

namespace Sim
{

namespace
{
constexpr int acceptPollMs = 50;
constexpr int readPollMs = 50;
constexpr int requestTimeoutMs = 2000;
// Cap on the buffered request head; a head not finished by this size gets no reply.
constexpr int maxRequestBytes = 16384;
constexpr int stopTimeoutMs = 3000;
constexpr int pieceBytes = 16;
constexpr int defaultPiecePauseMs = 20;

juce::String requestTargetOf (const juce::String& head)
{
    const auto requestLine = head.upToFirstOccurrenceOf ("\r\n", false, false);
    const auto parts = juce::StringArray::fromTokens (requestLine, " ", {});

    // Only a three-part request line ending in an HTTP version yields a target: "GET /info
    // HTTP/1.1" gives "/info". Anything else gives an empty target, so the connection closes
    // unanswered and unlogged.
    if (parts.size() != 3 || !parts[2].startsWith ("HTTP/"))
        return {};

    return parts[1];
}
} // namespace

//==============================================================================
class UnitHttpServer::Connection : public juce::Thread
{
public:
    Connection (std::unique_ptr<juce::StreamingSocket> s, Responder& r)
        : juce::Thread ("Sim HTTP connection")
        , socket (std::move (s))
        , responder (r)
    {
    }

    ~Connection() override
    {
        // The thread polls its socket and closes it as it ends; closing it
        // from here as well would race with that.
        stopThread (stopTimeoutMs);
        socket->close();
    }

private:
    void run() override
    {
        // Read once per connection; a behaviour change made mid-request applies only to later
        // connections.
        const auto behaviour = responder.getBehaviour();

        if (behaviour != HttpBehaviour::closeAtOnce)
            serve (behaviour);

        socket->close();
    }

    void serve (HttpBehaviour behaviour)
    {
        const auto target = requestTargetOf (readRequestHead());

        if (target.isEmpty())
            return;

        const auto reply = responder.respond (target, socket->getHostName(), behaviour);
        const auto delayMs = responder.getDelayMs();

        // Skipped for silent, which never answers. For slow, this delay and delayMs add up.
        if (behaviour != HttpBehaviour::silent)
            wait (responder.nextReplyDelayMs());

        switch (behaviour)
        {
            case HttpBehaviour::silent:
                // Holds the socket open without answering until the server stops or the connection
                // is destroyed.
                while (!threadShouldExit())
                    wait (readPollMs);
                return;

            case HttpBehaviour::slow:
                wait (delayMs);

                if (!threadShouldExit())
                    send (reply.toRawUTF8(), (int)reply.getNumBytesAsUTF8());
                return;

            case HttpBehaviour::inPieces:
                // With no delay set, pieces go out 20 ms apart.
                sendInPieces (reply, delayMs > 0 ? delayMs : defaultPiecePauseMs);
                return;

            case HttpBehaviour::normal:
            case HttpBehaviour::closeAtOnce:
            case HttpBehaviour::notFound:
            case HttpBehaviour::serverError:
            case HttpBehaviour::shortPage:
                send (reply.toRawUTF8(), (int)reply.getNumBytesAsUTF8());
                return;
        }
    }

    juce::String readRequestHead()
    {
        juce::MemoryBlock received;
        auto lastDataTime = juce::Time::getMillisecondCounter();

        // Reads until a blank line ends the head, the cap is reached, the peer closes or errors,
        // or 2 s pass without new bytes. Any body is never read.
        while (!threadShouldExit() && (int)received.getSize() < maxRequestBytes)
        {
            if (received.toString().contains ("\r\n\r\n"))
                return received.toString();

            const auto ready = socket->waitUntilReady (true, readPollMs);

            if (ready < 0)
                break;

            if (ready == 0)
            {
                if (juce::Time::getMillisecondCounter() - lastDataTime > (juce::uint32)requestTimeoutMs)
                    break;

                continue;
            }

            char buffer[1024];
            const auto numRead = socket->read (buffer, (int)sizeof (buffer), false);

            if (numRead <= 0)
                break;

            received.append (buffer, (size_t)numRead);
            lastDataTime = juce::Time::getMillisecondCounter();
        }

        // Checked again after the loop, because the read that completes the head may also reach
        // the cap and end the loop.
        return received.toString().contains ("\r\n\r\n") ? received.toString() : juce::String();
    }

    void sendInPieces (const juce::String& reply, int pauseMs)
    {
        const auto* data = reply.toRawUTF8();
        const auto size = (int)reply.getNumBytesAsUTF8();

        // Example: a 45-byte reply goes out as 16, 16 and 13 bytes, each followed by a pause.
        // Sending stops early on a write failure or an exit request.
        for (int offset = 0; offset < size && !threadShouldExit(); offset += pieceBytes)
        {
            if (!send (data + offset, juce::jmin (pieceBytes, size - offset)))
                return;

            wait (pauseMs);
        }
    }

    bool send (const char* data, int size)
    {
        // Repeats writes until every byte is out, since a write may take only part; returns false
        // on the first error.
        for (int sent = 0; sent < size;)
        {
            const auto numWritten = socket->write (data + sent, size - sent);

            if (numWritten <= 0)
                return false;

            sent += numWritten;
        }

        return true;
    }

    std::unique_ptr<juce::StreamingSocket> socket;
    Responder& responder;
};

//==============================================================================
UnitHttpServer::UnitHttpServer (Responder& r)
    : juce::Thread ("Sim HTTP listener")
    , responder (r)
{
}

UnitHttpServer::~UnitHttpServer()
{
    stop();
}

bool UnitHttpServer::start (const juce::String& address, int port)
{
    // Clears any earlier listener and connections, so start can be called again to rebind.
    stop();

    if (!listener.createListener (port, address))
        return false;

    // Read back from the socket, so port 0 reports the port actually chosen.
    boundPort = listener.getBoundPort();
    startThread();
    return true;
}

void UnitHttpServer::stop()
{
    // The listener thread is stopped before the socket closes, so it never polls a closed
    // listener.
    signalThreadShouldExit();
    stopThread (stopTimeoutMs);
    listener.close();
    closeAllConnections();
}

void UnitHttpServer::run()
{
    while (!threadShouldExit())
    {
        // Pruned on every pass, so finished connection threads do not pile up.
        removeFinishedConnections();

        if (listener.waitUntilReady (true, acceptPollMs) <= 0)
            continue;

        std::unique_ptr<juce::StreamingSocket> socket (listener.waitForNextConnection());

        // A socket accepted while the server is stopping is dropped here, and its owning pointer
        // releases it.
        if (socket == nullptr || threadShouldExit())
            continue;

        const juce::ScopedLock lock (connectionLock);
        connections.add (new Connection (std::move (socket), responder))->startThread();
    }
}

void UnitHttpServer::removeFinishedConnections()
{
    const juce::ScopedLock lock (connectionLock);

    // Walks backwards so a removal does not shift entries not yet visited; removing deletes the
    // connection.
    for (int i = connections.size(); --i >= 0;)
        if (!connections.getUnchecked (i)->isThreadRunning())
            connections.remove (i);
}

void UnitHttpServer::closeAllConnections()
{
    juce::OwnedArray<Connection> closing;

    {
        const juce::ScopedLock lock (connectionLock);
        // Swapped out under the lock, so the connection destructors, each of which may wait for
        // its thread, run without holding it.
        closing.swapWith (connections);
    }

    // Every connection is told to exit first, so they wind down together before each destructor
    // waits on its own thread.
    for (auto* connection : closing)
        connection->signalThreadShouldExit();

    closing.clear();
}

} // namespace Sim
