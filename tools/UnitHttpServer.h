#pragma once

#include "SimulatedUnitConfig.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace Sim
{

/** A small HTTP/1.1 server: one thread accepts, and each connection gets a
    thread of its own, so a connection that is never answered holds up no
    other. Each connection carries one request and is closed after the reply. */
class UnitHttpServer : private juce::Thread
{
public:
    /** Decides how a request is treated and what it is answered. */
    struct Responder
    {
        virtual ~Responder() = default;
        virtual HttpBehaviour getBehaviour() const = 0;
        virtual int getDelayMs() const = 0;

        /** How long the reply to the next request waits once the request is in. */
        virtual int nextReplyDelayMs() = 0;

        /** Called once per request that arrives whole; returns the raw reply. */
        virtual juce::String respond (const juce::String& target, const juce::String& peerAddress,
                                      HttpBehaviour behaviour) = 0;
    };

    explicit UnitHttpServer (Responder&);
    ~UnitHttpServer() override;

    /** Binds address:port (port 0 = any free port) and starts accepting. */
    bool start (const juce::String& address, int port);

    /** Closes the listener and every open connection. */
    void stop();

    int getBoundPort() const { return boundPort; }

private:
    class Connection;

    void run() override;
    void removeFinishedConnections();
    void closeAllConnections();

    Responder& responder;
    juce::StreamingSocket listener;
    int boundPort = 0;
    juce::CriticalSection connectionLock;
    juce::OwnedArray<Connection> connections;

    JUCE_DECLARE_NON_COPYABLE (UnitHttpServer)
};

} // namespace Sim
