// The raw reply of a unit's HTTP server, as the TCP/IP client receives it.

#include "FuzzSupport.h"

#include "StateIdentifiers.h"
#include "yav_tcp_ip/TcpIp.h"

using namespace StateIdentifiers;

namespace
{
struct Rig
{
    Rig()
    {
        state.setProperty (DEVICE_NAME, "ORVELRC", nullptr);
        state.setProperty (HTTP_PORT, peer.getPort(), nullptr);
        state.setProperty (DEVICE_IP, "127.0.0.1", nullptr);
    }

    FuzzSupport::LoopbackReplyPeer peer;
    juce::ValueTree state{ "ORVELRC" };
    YAV::TcpIp client{ "ORVELRC", &state };
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& rig = FuzzSupport::getRig<Rig>();

    rig.peer.setReply (data, size);
    const auto reply = rig.client.httpGet ("/dinfo", "127.0.0.1");
    FuzzSupport::requireValidText (reply);

    // What the callers do with a reply: search it and cut pieces out of it.
    const auto marker = reply.indexOf ("SNR: \"");
    FuzzSupport::requireValidText (reply.substring (marker + 6, reply.indexOf (marker + 6, "\"")));
    FuzzSupport::requireValidText (rig.client.getLastResponse());
    return 0;
}
