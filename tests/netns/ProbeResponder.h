#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace NamespaceTestSupport
{

/** Stands in for units (and other equipment) that answer the discovery probe
    on port 4029 with whatever datagrams a test scripts, each sent from one of
    the peer addresses. Start it inside the peer namespace. */
class ProbeResponder
{
public:
    struct Answer
    {
        juce::String fromAddress;
        juce::MemoryBlock bytes;
    };

    static Answer text (const juce::String& from, const juce::String& s)
    {
        return { from, juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()) };
    }

    /** With repeatEveryMs above 0 the answers go out again and again after
        the first probe, like equipment that never stops talking. */
    explicit ProbeResponder (std::vector<Answer> answersToSend, int repeatEveryMs = 0);
    ~ProbeResponder();

    /** Binds port 4029 and the answer sockets; call it in the peer namespace. */
    bool start();

    /** How many probes arrived. */
    int getProbeCount() const { return probes; }

    /** "address:port" the last probe was sent to and from, as the responder
        saw them; empty before the first probe. Units answer to the sender's
        port, so a probe from any other port than 4028 would go unheard. */
    juce::String getLastProbeTarget() const;
    juce::String getLastProbeSource() const;

private:
    void run();
    void answer (const void* prober, int proberLength);

    std::vector<Answer> answers;
    const int repeatEveryMs;
    int listener = -1;
    std::vector<int> senders;
    std::atomic<bool> stopping{ false };
    std::atomic<int> probes{ 0 };
    mutable std::mutex probeLock;
    juce::String lastTarget, lastSource;
    std::thread thread;
};

} // namespace NamespaceTestSupport
