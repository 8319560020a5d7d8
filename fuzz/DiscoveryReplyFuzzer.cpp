// An answer to the discovery probe, which any machine on the network can send
// to port 4028 while a sweep runs.

#include "FuzzSupport.h"

#include "StateIdentifiers.h"
#include "yav_broadcast/Broadcast.h"

#include <cstdlib>
#include <limits>

using namespace StateIdentifiers;

namespace
{
struct Rig
{
    Rig()
    {
        state.setProperty (SERIAL, juce::String(), nullptr);

        if (!probeSocket.bindToPort (0, "127.0.0.1"))
            std::abort();
    }

    juce::ValueTree state{ "ORVELRC" };
    YAV::Broadcast broadcast{ "ORVELRC", &state };

    // The reply reaches the finder as from the network: through a socket that
    // stands for the probe's, read by the probe's own code. Both sockets last
    // for the whole run, so an input costs one datagram on loopback.
    juce::DatagramSocket probeSocket, replier;
};

constexpr int arrivalTimeoutMs = 5000;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& rig = FuzzSupport::getRig<Rig>();

    // The first four bytes of an input named the sender when the reply was
    // handed over directly; the saved inputs keep them, and the socket names
    // the sender now.
    if (size < 4)
        return 0;

    const auto replyBytes = (int)juce::jmin (size - 4, (size_t)std::numeric_limits<int>::max());

    // No network carries what cannot be sent as one datagram.
    if (rig.replier.write ("127.0.0.1", rig.probeSocket.getBoundPort(), data + 4, replyBytes) != replyBytes)
        return 0;

    if (rig.probeSocket.waitUntilReady (true, arrivalTimeoutMs) != 1)
        std::abort();

    rig.broadcast.takeWaitingReply (rig.probeSocket.getRawSocketHandle());

    {
        const juce::ScopedLock sl (rig.broadcast.listLock);

        for (int i = 0; i < rig.broadcast.deviceCount; ++i)
        {
            FuzzSupport::requireValidText (rig.broadcast.ipList[i]);
            FuzzSupport::requireValidText (rig.broadcast.serialList[i]);
        }

        // Each input stands for one reply of a fresh sweep's few.
        if (rig.broadcast.deviceCount > 16)
            rig.broadcast.deviceCount = 0;
    }

    FuzzSupport::requireValidText (rig.state[SERIAL].toString());
    rig.state.setProperty (SERIAL, juce::String(), nullptr);
    return 0;
}
