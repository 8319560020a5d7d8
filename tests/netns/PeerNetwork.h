#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace NamespaceTestSupport
{

/** The test network: this process runs in a network namespace of its own,
    joined by a veth pair to a peer namespace in which the tests run their
    units. This side is 10.77.0.1/24; the peer side holds 10.77.0.2/24 and
    10.77.0.3/24, and 10.78.0.0/24 is routed to it. Both namespaces and the link vanish with the process. */
class PeerNetwork
{
public:
    /** Sets the network up on first use. */
    static PeerNetwork& get();

    /** Empty when the network stands, otherwise why it does not. */
    juce::String getProblem() const { return problem; }

    /** Runs fn on a thread inside the peer namespace and waits for it. Sockets
        and threads made there stay in the peer namespace. False when the
        namespace could not be entered. */
    bool runInPeer (const std::function<void()>& fn) const;

    /** Adds or removes an address (CIDR text) on this side's end of the link. */
    bool addLocalAddress (const juce::String& cidr) const;
    void removeLocalAddress (const juce::String& cidr) const;

    /** Runs fn on a thread inside a new namespace that has no interface but
        loopback, and waits for it. */
    static void runInEmptyNamespace (const std::function<void()>& fn);

    static constexpr const char* localAddress = "10.77.0.1";
    static constexpr const char* firstPeerAddress = "10.77.0.2";
    static constexpr const char* secondPeerAddress = "10.77.0.3";

    /** Routed to the peer, which forwards nothing and answers nothing: every
        packet to it is dropped without a word, as by a unit that has gone. */
    static constexpr const char* droppingAddress = "10.78.0.9";

private:
    PeerNetwork();
    ~PeerNetwork();

    juce::String localLink, peerLink, peerName;
    int peerNamespace = -1;
    juce::String problem;
};

} // namespace NamespaceTestSupport
