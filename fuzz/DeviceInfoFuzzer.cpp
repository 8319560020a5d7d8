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
    FuzzSupport::LoopbackReplyPeer peer;
    juce::ValueTree state = FuzzSupport::makeUnitState (peer.getPort());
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

    rig.state.removeProperty (DEVICE_PORT, nullptr);
    const auto port = rig.finder.getDevicePort ("127.0.0.1");
    const auto published = rig.state[DEVICE_PORT];

    // -1 is published only when the request fails, which would leave the
    // input untried.
    if (port < -1 || port > 65535 || (int)published < 0 || (int)published > 65535)
        __builtin_trap();

    rig.finder.CheckRightDevice();
    return 0;
}
