// The unit's data datagram, sent over loopback to the port an instance
// listens on, split by its receiver and applied by the processor on the
// message thread.

#include "FuzzSupport.h"

#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"

using namespace StateIdentifiers;

namespace
{
constexpr size_t maxDatagramBytes = 65507;

int findFreeUdpPort()
{
    juce::DatagramSocket probe;
    probe.bindToPort (0, "127.0.0.1");
    return probe.getBoundPort();
}

struct Rig
{
    Rig()
    {
        // Nothing listens there: the switches that the processor sends back
        // to the unit are refused at once.
        setenv ("YAV_DEVICE_HTTP_PORT", "9", 1);
        processor = std::make_unique<YAV::PluginProcessor>();

        auto& state = processor->apvts.state;
        state.setProperty (DEVICE_IP, "127.0.0.1", nullptr);
        state.setProperty (DEVICE_PORT, dataPort, nullptr);

        // The port's thread binds in the background; the first marker that
        // comes back proves it.
        if (!sendMarkerAndWait (10000))
            std::abort();
    }

    // A datagram that always changes the knobs text and names the marker; it
    // is applied after everything sent before it.
    bool sendMarkerAndWait (int timeoutMs)
    {
        const auto marker = juce::String (++markerCount);
        const auto text = "{\"knobs\": [[" + marker + ",0,0,0,0]], \"comp\": 0}";
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            sender.write ("127.0.0.1", dataPort, text.toRawUTF8(), (int)text.getNumBytesAsUTF8());

            if (FuzzSupport::runMessageLoopUntil (
                    [&] {
                        return processor->apvts.state[UDP_JSON_DATA_KNOBS].toString().contains ("[[" +
                                                                                                marker + ",");
                    },
                    100))
                return true;
        }

        return false;
    }

    const int dataPort = findFreeUdpPort();
    juce::DatagramSocket sender;
    int markerCount = 0;
    std::unique_ptr<YAV::PluginProcessor> processor;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& rig = FuzzSupport::getRig<Rig>();

    if (size == 0)
        return 0;

    rig.sender.write ("127.0.0.1", rig.dataPort, data, (int)juce::jmin (size, maxDatagramBytes));

    if (!rig.sendMarkerAndWait (10000))
        __builtin_trap();

    FuzzSupport::requireValidText (rig.processor->apvts.state[UDP_JSON_DATA_COMP].toString());
    return 0;
}
