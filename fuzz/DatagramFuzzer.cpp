// The unit's data datagram, sent over loopback to the port an instance
// listens on, split by its receiver and applied by the processor on the
// message thread. A datagram whose knobs are not wholly the unit's data
// changes nothing: no parameter, no manual-override flag, no compression
// level, no stored text.

#include "FuzzSupport.h"

#include "StateIdentifiers.h"
#include "core/BoundedJson.h"
#include "core/PluginProcessor.h"
#include "core/UdpStreamHub.h"

#include <algorithm>
#include <mutex>

using namespace StateIdentifiers;

namespace
{
constexpr size_t maxDatagramBytes = 65507;
constexpr int settleTimeoutMs = 10000;
const juce::Identifier knobsMember ("knobs");

int findFreeUdpPort()
{
    juce::DatagramSocket probe;
    probe.bindToPort (0, "127.0.0.1");
    return probe.getBoundPort();
}

/** Whether the datagram's text, as its receiver took it, holds no whole knobs
    array: up to the first "]]," an object whose "knobs", when there, is an
    array of arrays. */
bool mustBeRefused (const juce::String& text)
{
    const auto end = text.indexOf ("]],");

    if (end < 0)
        return true;

    const auto parsed = YAV::BoundedJson::parse (text.substring (0, end + 2) + "}", { knobsMember });

    if (!parsed.isObject())
        return true;

    if (!parsed.hasProperty (knobsMember))
        return false;

    const auto* knobs = parsed[knobsMember].getArray();
    return knobs == nullptr ||
           std::any_of (knobs->begin(), knobs->end(), [] (auto& c) { return !c.isArray(); });
}

/** Everything of the processor that the unit's data can change. */
struct UnitView
{
    juce::Array<float> parameters;
    juce::Array<juce::var> overrides;
    juce::var comp;
    juce::String knobsText, compText;

    bool operator== (const UnitView& other) const
    {
        return parameters == other.parameters && overrides == other.overrides && comp == other.comp &&
               knobsText == other.knobsText && compText == other.compText;
    }
};

// Listens on the data port after the processor's receiver, so that each
// datagram reaches it once the receiver has taken it.
struct Rig : private YAV::UdpStreamHub::Listener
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
        hub->addListener (dataPort, this);

        // The port's thread binds in the background; the first datagram that
        // comes back proves it.
        const auto first = juce::String ("{\"knobs\": [[0,0,0,0,0]], \"comp\": 0}");

        for (int attempt = 0; attempt < 100 && received == 0; ++attempt)
        {
            sender.write ("127.0.0.1", dataPort, first.toRawUTF8(), (int)first.getNumBytesAsUTF8());
            juce::Thread::sleep (100);
        }

        if (received == 0 || !settle())
            std::abort();
    }

    ~Rig() override
    {
        hub->removeListener (dataPort, this);
        processor.reset();
    }

    /** Sends the bytes and returns once the receiver has handled them. */
    bool sendAndSettle (const uint8_t* data, size_t size)
    {
        const auto before = received.load();
        sender.write ("127.0.0.1", dataPort, data, (int)juce::jmin (size, maxDatagramBytes));

        if (!FuzzSupport::runMessageLoopUntil ([&] { return received > before; }, settleTimeoutMs))
            return false;

        return settle();
    }

    UnitView view() const
    {
        UnitView result;
        auto& state = processor->apvts.state;

        for (int i = 0; i <= 12; ++i)
        {
            auto* parameter = processor->apvts.getParameter (juce::String (i));
            result.parameters.add (parameter->getValue());
            result.overrides.add (state.getChildWithProperty ("id", juce::String (i))
                                      .getChildWithName (MANUAL_OVERRIDE)[MANUAL_OVERRIDE]);
        }

        result.comp = state[COMP];
        result.knobsText = state[UDP_JSON_DATA_KNOBS].toString();
        result.compText = state[UDP_JSON_DATA_COMP].toString();
        return result;
    }

    juce::String getLastText()
    {
        const std::lock_guard<std::mutex> lock (textLock);
        return lastText;
    }

    std::unique_ptr<YAV::PluginProcessor> processor;

private:
    // The receiver's handling, when it posted one, is queued before this.
    bool settle()
    {
        auto settled = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([settled] { *settled = true; });
        return FuzzSupport::runMessageLoopUntil ([&] { return settled->load(); }, settleTimeoutMs);
    }

    void datagramReceived (juce::String, juce::String text) override
    {
        {
            const std::lock_guard<std::mutex> lock (textLock);
            lastText = text;
        }

        ++received;
    }
    void tick() override {}

    const int dataPort = findFreeUdpPort();
    juce::DatagramSocket sender;
    std::shared_ptr<YAV::UdpStreamHub> hub = YAV::UdpStreamHub::getInstance();
    std::atomic<int> received{ 0 };
    std::mutex textLock;
    juce::String lastText;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& rig = FuzzSupport::getRig<Rig>();

    if (size == 0)
        return 0;

    const auto before = rig.view();

    if (!rig.sendAndSettle (data, size))
        __builtin_trap();

    const auto after = rig.view();

    if (mustBeRefused (rig.getLastText()) && !(after == before))
        __builtin_trap();

    // Neither text stored: the datagram was refused, or the same as the last.
    if (after.knobsText == before.knobsText && after.compText == before.compText && !(after == before))
        __builtin_trap();

    FuzzSupport::requireValidText (after.compText);
    return 0;
}
