// The unit's "/dinfo" and "/info" pages, read by the device finder through
// the real TCP/IP client, as any host that sends a beacon can make it happen.
// What the finder logs of them stays one line per entry, and the data port
// comes from the page's body alone.

#include "FuzzSupport.h"

#include "StateIdentifiers.h"
#include "platform/PlatformFolders.h"
#include "yav_broadcast/Broadcast.h"
#include "yav_device_finder/DeviceFinder.h"
#include "yav_tcp_ip/TcpIp.h"

#include <regex>
#include <sstream>
#include <string>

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

juce::File getLogFolder()
{
    return juce::File (YAV::PlatformFolders::getLocalAppDataPath())
        .getChildFile ("Brannow Audio Tonkontor")
        .getChildFile ("ORVELRC");
}

// Every line of the log is one whole entry, from a code and the start of an
// event's own message to the source and line that raised it: no reply can
// break an entry or add one.
bool logHoldsOnlyWholeEntries()
{
    static const std::regex wholeEntry (
        "(35|101|121|202):::(Error in |Device gefunden |Could load |No webpage ).*"
        ":::yav_[a-z_]+/[A-Za-z]+\\.cpp:::[0-9]+:::");

    for (const auto& file : getLogFolder().findChildFiles (juce::File::findFiles, false, "*.txt"))
    {
        std::istringstream lines (file.loadFileAsString().toStdString());

        for (std::string line; std::getline (lines, line);)
            if (!std::regex_match (line, wholeEntry))
                return false;
    }

    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& rig = FuzzSupport::getRig<Rig>();

    rig.peer.setReply (data, size);
    getLogFolder().deleteRecursively();

    const auto serial = rig.finder.GetSerialFromDevice ("127.0.0.1");
    FuzzSupport::requireValidText (serial);

    rig.state.removeProperty (DEVICE_PORT, nullptr);
    const auto port = rig.finder.getDevicePort ("127.0.0.1");
    const auto published = rig.state[DEVICE_PORT];

    // -1 is published only when the request fails, which would leave the
    // input untried.
    if (port < -1 || port > 65535 || (int)published < 0 || (int)published > 65535)
        __builtin_trap();

    if (port != -1 && !YAV::TcpIp::bodyOf (rig.client.getLastResponse()).contains ("port"))
        __builtin_trap();

    rig.finder.CheckRightDevice();

    if (!logHoldsOnlyWholeEntries())
        __builtin_trap();

    return 0;
}
