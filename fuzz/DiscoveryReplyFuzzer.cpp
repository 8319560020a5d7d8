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
        auto& broadcast = rig.broadcast;

        // The inputs of a run are the replies of one long sweep: its list stays
        // bounded per sender and in all, and holds each unit once.
        if (broadcast.deviceCount > YAV::Broadcast::maxDevices)
            __builtin_trap();

        for (int i = 0; i < broadcast.deviceCount; ++i)
        {
            FuzzSupport::requireValidText (broadcast.ipList[i]);
            FuzzSupport::requireValidText (broadcast.serialList[i]);
            int fromAddress = 0;

            for (int j = 0; j < broadcast.deviceCount; ++j)
            {
                if (broadcast.ipList[j] != broadcast.ipList[i])
                    continue;

                if ((j != i && broadcast.serialList[j] == broadcast.serialList[i]) ||
                    ++fromAddress > YAV::Broadcast::maxDevicesPerAddress)
                    __builtin_trap();
            }
        }

        // A full list starts a fresh sweep, so that later inputs are recorded too.
        if (broadcast.deviceCount == YAV::Broadcast::maxDevices)
            broadcast.deviceCount = 0;
    }

    FuzzSupport::requireValidText (rig.state[SERIAL].toString());
    rig.state.setProperty (SERIAL, juce::String(), nullptr);
    return 0;
}
