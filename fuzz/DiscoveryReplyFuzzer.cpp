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
