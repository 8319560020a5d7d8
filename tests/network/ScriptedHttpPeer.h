#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <csignal>
#include <map>
#include <mutex>
#include <vector>

namespace NetworkTestSupport
{

/** A TCP peer on loopback that answers each connection by a script: per
    request target a queue of replies (the last one repeats), each reply a
    list of pieces sent with pauses before them. A connection that sends no
    request (a reachability test) is closed without using a reply. Requests are
    recorded as received. */
class ScriptedHttpPeer : private juce::Thread
{
public:
    struct Piece
    {
        int pauseBeforeMs = 0;
        juce::MemoryBlock bytes;
    };

    using Reply = std::vector<Piece>;

    static Reply text (const juce::String& s)
    {
        return { Piece{ 0, juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()) } };
    }

    explicit ScriptedHttpPeer (const juce::String& addressToUse = "127.0.0.1")
        : juce::Thread ("Scripted HTTP peer")
        , address (addressToUse)
    {
        // The peer writes to clients that may already have hung up.
        std::signal (SIGPIPE, SIG_IGN);
    }

    ~ScriptedHttpPeer() override
    {
        signalThreadShouldExit();
        listener.close();
        stopThread (5000);
    }

    /** Binds a free port and starts answering. */
    bool start()
    {
        if (!listener.createListener (0, address))
            return false;

        startThread();
        return true;
    }

    int getPort() const { return listener.getBoundPort(); }
    juce::String getAddress() const { return address; }

    void setReplies (const juce::String& target, std::vector<Reply> replies)
    {
        const std::lock_guard<std::mutex> lock (scriptLock);
        script[target] = std::move (replies);
    }

    /** The same reply for every target. */
    void setReplyForAll (Reply reply)
    {
        const std::lock_guard<std::mutex> lock (scriptLock);
        fallback = std::move (reply);
    }

    juce::StringArray getRequests() const
    {
        const std::lock_guard<std::mutex> lock (scriptLock);
        return requests;
    }

private:
    void run() override
    {
        while (!threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

            if (connection == nullptr)
                continue;

            serve (*connection);
        }
    }

    void serve (juce::StreamingSocket& connection)
    {
        const auto head = readRequestHead (connection);

        if (head.isEmpty())
            return;

        const auto target = head.upToFirstOccurrenceOf ("\r\n", false, false)
                                .fromFirstOccurrenceOf (" ", false, false)
                                .upToFirstOccurrenceOf (" ", false, false);

        for (const auto& piece : nextReplyFor (head, target))
        {
            if (piece.pauseBeforeMs > 0)
                wait (piece.pauseBeforeMs);

            if (threadShouldExit() || !writeAll (connection, piece.bytes))
                return;
        }
    }

    // Reading left the socket non-blocking, so a large piece goes out in parts.
    bool writeAll (juce::StreamingSocket& connection, const juce::MemoryBlock& bytes)
    {
        auto* data = static_cast<const char*> (bytes.getData());
        auto remaining = (int)bytes.getSize();

        while (remaining > 0 && !threadShouldExit())
        {
            if (connection.waitUntilReady (false, 1000) != 1)
                return false;

            const auto sent = connection.write (data, remaining);

            if (sent < 0)
                return false;

            data += sent;
            remaining -= sent;
        }

        return remaining == 0;
    }

    Reply nextReplyFor (const juce::String& head, const juce::String& target)
    {
        const std::lock_guard<std::mutex> lock (scriptLock);
        requests.add (head);
        const auto found = script.find (target);

        if (found == script.end() || found->second.empty())
            return fallback;

        auto reply = found->second.front();

        if (found->second.size() > 1)
            found->second.erase (found->second.begin());

        return reply;
    }

    juce::String readRequestHead (juce::StreamingSocket& connection)
    {
        juce::MemoryOutputStream received;

        while (!threadShouldExit() && !received.toString().contains ("\r\n\r\n"))
        {
            if (connection.waitUntilReady (true, 1000) != 1)
                return {};

            char buffer[1024];
            const auto got = connection.read (buffer, sizeof (buffer), false);

            if (got < 1)
                return {};

            received.write (buffer, (size_t)got);
        }

        return received.toString();
    }

    const juce::String address;
    juce::StreamingSocket listener;
    mutable std::mutex scriptLock;
    std::map<juce::String, std::vector<Reply>> script;
    Reply fallback;
    juce::StringArray requests;
};

} // namespace NetworkTestSupport
