#pragma once

#include "PeerNetwork.h"
#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "editor/InfoWindow.h"
#include "support/Display.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace ConnectionTestSupport
{

/** A processor whose wall clock stands still until the test moves it, so
    that reconnect and sweep intervals pass exactly when the test says, and
    whose "Discard current settings?" question is recorded instead of shown. */
class ProcessorUnderTest : public YAV::PluginProcessor
{
public:
    struct Question
    {
        juce::String message;
        std::function<void (bool)> answer;
    };

    using YAV::PluginProcessor::listenForBeacons;

    /** Message thread, like the timer that reads the clock. */
    void advanceClock (juce::int64 milliseconds) { now += milliseconds; }

    std::vector<Question> questions;

protected:
    juce::int64 getWallClockMillis() const override { return now; }

    void askToDiscardSettings (const juce::String& message, std::function<void (bool)> onAnswer) override
    {
        questions.push_back ({ message, std::move (onAnswer) });
    }

private:
    // Far from 0, where the intervals start, so the first tick may act.
    juce::int64 now = 1000000;
};

/** Every unit in a test answers on this HTTP port; the processor reads it from
    the environment when it is built. */
constexpr int unitHttpPort = 18480;

/** Units live on this namespace's loopback (127.0.0.2 and up) and send their
    beacons to 127.255.255.255; the peer link only gives the broadcast probe
    an interface to go out on. */
class LinkTest : public ::testing::Test
{
protected:
    // Before any processor member of a derived fixture is built.
    LinkTest() { setenv ("YAV_DEVICE_HTTP_PORT", juce::String (unitHttpPort).toRawUTF8(), 1); }

    void SetUp() override
    {
        const auto problem = NamespaceTestSupport::PeerNetwork::get().getProblem();

        if (problem.isNotEmpty())
            GTEST_SKIP() << problem;
    }

    // Notices outlive their editors; the next test starts without them.
    void TearDown() override
    {
        for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
            if (auto* notice = dynamic_cast<InfoWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                notice->closeButtonPressed();
    }
};

inline std::unique_ptr<Sim::SimulatedUnit> startUnit (const juce::String& address, const juce::String& serial,
                                                      int dataPort, bool sendBeacons = true)
{
    Sim::SimulatedUnitConfig config;
    config.address = address;
    config.httpPort = unitHttpPort;
    config.serial = serial;
    config.dataPort = dataPort;
    config.sendBeacons = sendBeacons;
    config.beaconIntervalMs = 250;

    auto unit = std::make_unique<Sim::SimulatedUnit> (config);

    if (!unit->start())
        return {};

    return unit;
}

inline juce::var stateOf (const YAV::PluginProcessor& processor, const juce::Identifier& property)
{
    return processor.apvts.state[property];
}

inline bool isLinkRunning (const YAV::PluginProcessor& processor, const juce::String& ip)
{
    using namespace StateIdentifiers;
    return (bool)stateOf (processor, CONNECTION) && (bool)stateOf (processor, UDP_CONNECTED) &&
           stateOf (processor, DEVICE_IP).toString() == ip;
}

inline float parameterValue (YAV::PluginProcessor& processor, int index)
{
    return processor.apvts.getRawParameterValue (juce::String (index))->load();
}

inline void setParameter (YAV::PluginProcessor& processor, int index, float value)
{
    auto* parameter = processor.apvts.getParameter (juce::String (index));
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline int countRequests (const Sim::SimulatedUnit& unit, const juce::String& prefix)
{
    int count = 0;

    for (const auto& request : unit.getRequestLog())
        if (request.startsWith (prefix))
            ++count;

    return count;
}

/** A host state block that holds the given unit and knob values, as a project
    saved while that unit was bound would. */
inline juce::MemoryBlock makeHostState (const juce::String& serial, const juce::String& ip,
                                        const std::vector<std::pair<int, float>>& values)
{
    juce::XmlElement root ("ORVELRC");
    root.setAttribute ("SERIAL", serial);
    root.setAttribute ("DEVICE_IP", ip);

    for (const auto& [index, value] : values)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", juce::String (index));
        param->setAttribute ("value", value);
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

using Editor = std::unique_ptr<juce::AudioProcessorEditor>;

/** Opens the processor's editor as a host does, which lets it start looking
    for its unit. */
inline Editor openEditor (YAV::PluginProcessor& processor)
{
    return Editor (processor.createEditorIfNeeded());
}

/** Runs the message loop until the condition holds; generous, since a search
    includes 1.5 s of beacon listening and several HTTP exchanges. */
inline bool waitFor (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return TestSupport::runMessageLoopUntil (condition, timeoutMs);
}

/** The same, with the processors' clocks moving 5000 ms every quarter
    second, so that every interval-driven attempt comes as soon as allowed. */
inline bool waitWhileTimePasses (std::initializer_list<ProcessorUnderTest*> processors,
                                 const std::function<bool()>& condition, int timeoutMs = 30000)
{
    constexpr int sliceMs = 250;

    for (int waited = 0; waited < timeoutMs; waited += sliceMs)
    {
        if (TestSupport::runMessageLoopUntil (condition, sliceMs))
            return true;

        for (auto* processor : processors)
            processor->advanceClock (5000);
    }

    return condition();
}

} // namespace ConnectionTestSupport
