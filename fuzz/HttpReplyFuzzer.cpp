// The raw reply of a unit's HTTP server, as the TCP/IP client receives it.

#include "FuzzSupport.h"

#include "yav_tcp_ip/TcpIp.h"

namespace
{
struct Rig
{
    FuzzSupport::LoopbackReplyPeer peer;
    juce::ValueTree state = FuzzSupport::makeUnitState (peer.getPort());
    YAV::TcpIp client{ "ORVELRC", &state };
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& rig = FuzzSupport::getRig<Rig>();

    rig.peer.setReply (data, size);
    const auto reply = rig.client.httpGet ("/dinfo", "127.0.0.1");
    FuzzSupport::requireValidText (reply);

    // The exchange itself must work, or nothing of the input is tried.
    if (reply == "Error" && juce::String::fromUTF8 ((const char*)data, (int)size) != "Error")
        __builtin_trap();

    // What the callers do with a reply: search it and cut pieces out of it.
    const auto marker = reply.indexOf ("SNR: \"");
    FuzzSupport::requireValidText (reply.substring (marker + 6, reply.indexOf (marker + 6, "\"")));
    FuzzSupport::requireValidText (rig.client.getLastResponse());
    return 0;
}
