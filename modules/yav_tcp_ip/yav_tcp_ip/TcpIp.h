#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include "StateTextMirror.h"

#include <atomic>
#include <cstdint>

namespace YAV
{

/** The plain-TCP client of the unit's HTTP server.

    One GET request per connection, handing back the raw reply (status line,
    headers and body, nothing parsed), a reachability test that only opens a
    connection, and the state property SLAVE_CONNECTED_IP kept in step with
    the root's DEVICE_IP. Every call blocks its thread and uses a socket of its
    own, so the client is used from several threads at once without a lock.
*/
class TcpIp : public juce::ValueTree::Listener
{
public:
    /** deviceName is not used. HTTP_PORT is read once, here. */
    TcpIp (const juce::String& deviceName, juce::ValueTree* state);
    ~TcpIp() override;

    /** @returns the raw reply, or "Error" when the page or address is empty,
                 no connection was made or the request could not be sent */
    juce::String httpGet (const juce::String& page, const juce::String& ip);

    /** The same request.
        @param reply  when given, receives this request's own reply, which
                      another thread's request cannot replace as it can the
                      shared last response
        @returns 1 on a reply (possibly empty), -3 empty page or address,
                 -6 no connection within 2000 ms, -7 the send failed */
    int httpGetStatus (const juce::String& page, const juce::String& ip, juce::String* reply = nullptr);

    /** What follows the blank line that ends a raw reply's headers; empty
        when the reply has no such line. */
    static juce::String bodyOf (const juce::String& reply);

    /** The raw text of the last successful reply of any thread's request. */
    juce::String getLastResponse() const;
    void setLastResponse (juce::String reply);

    /** Whether a TCP connection to ip (the stored DEVICE_IP when ip is empty)
        opens within 5 s. @returns 1 yes, 0 no, -1 or -2 socket failure */
    int checkConnection (const juce::String& ip);

    /** Writes SLAVE_CONNECTED_IP: at once on the message thread (or while
        the instance is being built), otherwise posted there in the order of
        the calls. */
    void setSlaveConnectedIp (const juce::String& ip);

    /** Any thread, once, as the owner goes: every call under way ends within
        one wait slice, as if the unit had not answered, and later calls fail
        at once. */
    void abortAllWaits();

    /** Whether abortAllWaits has been called: waits of the client's users end too. */
    bool isAborted() const noexcept { return aborted; }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    /** Limits against a peer that never stops sending or trickles its reply. */
    static constexpr int connectTimeoutMs = 2000;
    static constexpr int silenceTimeoutMs = 2000;
    static constexpr int reachabilityTimeoutMs = 5000;
    static constexpr size_t maxReplyBytes = 1024 * 1024;
    static constexpr juce::uint32 maxExchangeMs = 30000;
    /** The longest a wait goes on after abortAllWaits. */
    static constexpr int waitSliceMs = 10;

private:
    int request (const juce::String& page, const juce::String& ip, juce::String& reply);
    juce::MemoryBlock readReply (std::intptr_t socket);

    juce::ValueTree* state;
    juce::Value deviceIpValue;
    StateTextMirror stateTexts;
    const int httpPort;
    std::atomic<bool> aborted{ false };

    mutable juce::SpinLock lastResponseLock;
    juce::String lastResponse;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TcpIp)
};

} // namespace YAV
