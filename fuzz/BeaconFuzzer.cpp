// Beacons to port 50004 during a discovery sweep, from any number of senders.
// Runs in a network namespace of its own (the port is a real one).
//
// Input: a list of beacons, each one byte naming the sender 127.0.0.<byte>,
// one byte of length and that many payload bytes.

#include "FuzzSupport.h"

#include "core/PluginProcessor.h"

#include <thread>

namespace
{
constexpr int beaconPort = 50004;
constexpr int listenMs = 120;
constexpr int maxBeacons = 64;

// Opens the listener to the fuzz target.
struct BeaconListener : public YAV::PluginProcessor
{
    using YAV::PluginProcessor::listenForBeacons;
};

void sendBeacon (juce::uint8 host, const uint8_t* payload, size_t size)
{
    juce::DatagramSocket socket;

    if (socket.bindToPort (0, "127.0.0." + juce::String (juce::jmax (1, (int)host))))
        socket.write ("127.0.0.1", beaconPort, payload, (int)size);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = FuzzSupport::getRig<BeaconListener>();

    YAV::DeviceList heard;
    std::thread listener ([&] { heard = processor.listenForBeacons (listenMs); });

    // Lets the listener bind its port first.
    juce::Thread::sleep (20);

    for (int n = 0; n < maxBeacons && size >= 2; ++n)
    {
        const auto length = juce::jmin ((size_t)data[1], size - 2);
        sendBeacon (data[0], data + 2, length);
        data += 2 + length;
        size -= 2 + length;
    }

    listener.join();

    // No unit answers here, so no sender can be listed.
    if (!heard.empty())
        __builtin_trap();

    return 0;
}
