// An answer to the discovery probe, which any machine on the network can send
// to port 4028 while a sweep runs.

#include "FuzzSupport.h"

#include "StateIdentifiers.h"
#include "yav_broadcast/Broadcast.h"

using namespace StateIdentifiers;

namespace
{
struct Rig
{
    Rig() { state.setProperty (SERIAL, juce::String(), nullptr); }

    juce::ValueTree state{ "ORVELRC" };
    YAV::Broadcast broadcast{ "ORVELRC", &state };
};

constexpr size_t replyBufferBytes = 511;
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& rig = FuzzSupport::getRig<Rig>();

    // The probe receives at most 511 bytes; the first four name the sender here.
    if (size < 4)
        return 0;

    const auto sender = juce::ByteOrder::bigEndianInt (data);
    const auto* reply = reinterpret_cast<const char*> (data + 4);
    const auto replyBytes = juce::jmin (size - 4, replyBufferBytes);

    rig.broadcast.handleReply (reply, replyBytes, sender);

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
