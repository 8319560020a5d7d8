#include <gtest/gtest.h>

#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/StreamingUnitBinding.h"

#include <cstdlib>

// The connection logic's reactions to the state that need no unit: the
// reachability checks go to a loopback port nobody listens on, and no editor
// is ever created, so no search (and no beacon or broadcast socket) starts.

using namespace StateIdentifiers;

namespace
{
/** A loopback port that refuses connections: bound once, then released. */
int refusingLoopbackPort()
{
    juce::StreamingSocket listener;

    if (!listener.createListener (0, "127.0.0.1"))
        return 0;

    const auto port = listener.getBoundPort();
    listener.close();
    return port;
}

class ConnectionState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto port = refusingLoopbackPort();
        ASSERT_GT (port, 0);
        setenv ("YAV_DEVICE_HTTP_PORT", juce::String (port).toRawUTF8(), 1);
        processor = std::make_unique<YAV::PluginProcessor>();
    }

    void TearDown() override { unsetenv ("YAV_DEVICE_HTTP_PORT"); }

    juce::ValueTree& state() { return processor->apvts.state; }

    std::unique_ptr<YAV::PluginProcessor> processor;
};
} // namespace

TEST_F (ConnectionState, AnyChangeOfTheStreamStatePingsAndALostUnitStartsTheSearch)
{
    for (const auto streamAlive : { true, false })
    {
        SCOPED_TRACE (streamAlive);

        state().setProperty (DEVICE_IP, "127.0.0.1", nullptr);
        state().setProperty (CONNECTION, true, nullptr);
        state().setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);

        state().setProperty (UDP_CONNECTED, streamAlive, nullptr);

        // The ping runs on the worker pool; its verdict comes back here.
        EXPECT_TRUE (TestSupport::runMessageLoopUntil (
            [&] { return !(bool)state()[CONNECTION] && (bool)state()[DEVICE_FINDER_SEARCHING]; }, 10000));
    }
}

TEST_F (ConnectionState, AReplacedStateStillReceivesTheTakeOverFlag)
{
    // As a preset load does: the whole tree is swapped for another.
    auto replacement = processor->apvts.copyState();
    replacement.setProperty (PLUGIN_INIT, false, nullptr);
    processor->apvts.replaceState (replacement);
    ASSERT_FALSE ((bool)state()[PLUGIN_INIT]);

    // An unreachable unit restarts the take-over phase in the live state.
    processor->connectToDevice ("127.0.0.1");

    EXPECT_TRUE (TestSupport::runMessageLoopUntil ([&] { return (bool)state()[PLUGIN_INIT]; }, 10000));
    EXPECT_EQ (state()[DEVICE_IP].toString(), "");
}

namespace
{
/** A processor bound to unit A, which streams its data, and a second unit B
    on the same HTTP port, ready to stream to the same data port. */
class SwitchOfUnit : public ::testing::Test, protected TestSupport::StreamingUnitBinding
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (startStreamingUnit (50));
        ASSERT_TRUE (TestSupport::runMessageLoopUntil ([&] { return isBound(); }, generousWaitMs));

        auto config = TestSupport::quietUnitConfig ("127.0.0.2");
        config.httpPort = unit->getHttpPort();
        config.serial = "ORV-SECOND";
        config.dataPort = (int)processor->apvts.state[DEVICE_PORT];
        config.dataTarget = "127.0.0.1";
        config.streamIntervalMs = 50;
        second = std::make_unique<Sim::SimulatedUnit> (config);
        ASSERT_TRUE (second->start());
    }

    void set (int index, float value)
    {
        auto& p = *processor->apvts.getParameter (juce::String (index));
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    float valueOf (int index)
    {
        auto& p = *processor->apvts.getParameter (juce::String (index));
        return p.convertFrom0to1 (p.getValue());
    }

    static constexpr int generousWaitMs = 10000;
    std::unique_ptr<Sim::SimulatedUnit> second;
};
} // namespace

// Unit A stops answering with a value for it on its way; the user binds unit
// B, whose own values are taken over. The next change reaches B alone: the
// value meant for A never overwrites B's control.
TEST_F (SwitchOfUnit, AValueMeantForAUnitThatWentAwayNeverReachesTheNextOne)
{
    second->setKnob (3, 40.0f);
    unit->setStreamPaused (true);
    unit->setHttpBehaviour (Sim::HttpBehaviour::silent);
    unit->clearRequestLog();

    set (3, 200.0f);
    ASSERT_TRUE (unit->waitForRequests (1, generousWaitMs));

    processor->connectToDevice ("127.0.0.2");
    ASSERT_TRUE (TestSupport::runMessageLoopUntil (
        [&] {
            return processor->apvts.state[DEVICE_IP].toString() == "127.0.0.2" && isBound() &&
                   valueOf (3) == 40.0f;
        },
        generousWaitMs))
        << valueOf (3);

    set (5, 10.0f);
    ASSERT_TRUE (
        TestSupport::runMessageLoopUntil ([&] { return second->getKnob (5) == 10.0f; }, generousWaitMs));

    // Past the time-out of the request A never answered, and its retries.
    TestSupport::runMessageLoopFor (KnobBatchProcessor::answerTimeoutMs + 1500);
    EXPECT_EQ (second->getKnob (3), 40.0f) << second->getRequestLog().joinIntoString (" ");
    EXPECT_EQ (valueOf (3), 40.0f);
}
