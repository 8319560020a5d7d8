// The unit's "/dinfo" and "/info" pages, read by the device finder through
// the real TCP/IP client, as any host that sends a beacon can make it happen.

#include "FuzzSupport.h"

#include "StateIdentifiers.h"
#include "yav_broadcast/Broadcast.h"
#include "yav_device_finder/DeviceFinder.h"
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
        state.setProperty (SERIAL, juce::String(), nullptr);
    }

    FuzzSupport::LoopbackReplyPeer peer;
    juce::ValueTree state{ "ORVELRC" };
    YAV::Broadcast broadcast{ "ORVELRC", &state };
    YAV::TcpIp client{ "ORVELRC", &state };
    YAV::DeviceFinder finder{ &client, &broadcast, &state };
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& rig = FuzzSupport::getRig<Rig>();

    rig.peer.setReply (data, size);

    const auto serial = rig.finder.GetSerialFromDevice ("127.0.0.1");
    FuzzSupport::requireValidText (serial);

    const auto port = rig.finder.getDevicePort ("127.0.0.1");
    const auto published = (int)rig.state[DEVICE_PORT];

    if (port < -1 || port > 65535 || published < -1 || published > 65535)
        __builtin_trap();

    rig.finder.CheckRightDevice();
    return 0;
}
