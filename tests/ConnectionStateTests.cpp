#include <gtest/gtest.h>

#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "support/MessageLoop.h"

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
