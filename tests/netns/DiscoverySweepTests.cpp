#include <gtest/gtest.h>

#include "ConnectionTestSupport.h"

#include <thread>

// Discovery sweeps of connected instances and the beacon listener behind
// them. The listener binds UDP 50004, so these tests run in a network
// namespace of their own.

using namespace StateIdentifiers;
using namespace ConnectionTestSupport;

namespace
{
juce::StringArray listedAddresses (const YAV::PluginProcessor& processor)
{
    juce::StringArray addresses;

    for (const auto& entry : processor.apvts.state.getChildWithName (DEVICE_IP_LIST))
        addresses.add (entry[DEVICE_IP].toString() + "=" + entry[SERIAL].toString());

    return addresses;
}

/** Pretends the instance is bound, so that its timer sweeps instead of
    searching, and lets the sweep interval pass. */
void sweepOnNextTick (ProcessorUnderTest& processor)
{
    processor.apvts.state.setProperty (CONNECTION, true, nullptr);
    processor.advanceClock (20000);
}

using DiscoverySweepTest = LinkTest;
} // namespace

//==============================================================================
TEST_F (DiscoverySweepTest, ListenerReportsEachSenderOnceAndOnlyWithAReadableSerial)
{
    // The first unit's "/dinfo" is too short to hold a serial.
    auto unreadable = startUnit ("127.0.0.21", "ORV-SHORT1", 19121);
    auto readable = startUnit ("127.0.0.22", "ORV-GOOD01", 19122);
    ASSERT_NE (unreadable, nullptr);
    ASSERT_NE (readable, nullptr);
    unreadable->setHttpBehaviour (Sim::HttpBehaviour::shortPage);

    ProcessorUnderTest processor;
    const auto heard = processor.listenForBeacons (1200);

    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0].first, "127.0.0.22");
    EXPECT_EQ (heard[0].second, "ORV-GOOD01");
    EXPECT_EQ (countRequests (*readable, "/dinfo"), 1)
        << "a unit heard several times was asked more than once";
    EXPECT_EQ (countRequests (*unreadable, "/dinfo"), 1);
}

// Every sender heard costs a serial query made under the reconnect lock, and
// anyone can send beacons from many addresses: a sweep asks at most eight.
TEST_F (DiscoverySweepTest, ListenerAsksAtMostEightSendersPerSweep)
{
    std::vector<std::unique_ptr<Sim::SimulatedUnit>> units;

    for (int i = 0; i < 12; ++i)
    {
        units.push_back (
            startUnit ("127.0.0." + juce::String (30 + i), "ORV-MANY" + juce::String (10 + i), 19130 + i));
        ASSERT_NE (units.back(), nullptr);
    }

    ProcessorUnderTest processor;
    const auto heard = processor.listenForBeacons (1200);

    EXPECT_EQ (heard.size(), 8u);

    int asked = 0;

    for (const auto& unit : units)
        asked += countRequests (*unit, "/dinfo");

    EXPECT_EQ (asked, 8);
}

TEST_F (DiscoverySweepTest, ListenerCountsALateBeaconAndListensForTheWholeTime)
{
    auto unit = startUnit ("127.0.0.23", "ORV-LATE01", 19123, false);
    ASSERT_NE (unit, nullptr);

    ProcessorUnderTest processor;

    // Late, but a whole second before the window closes: a loaded machine
    // may start the listener or the sender late by far less than that.
    static constexpr juce::uint32 windowMs = 3000, beaconAfterMs = 2000;
    const auto started = juce::Time::getMillisecondCounter();

    std::thread beaconSender (
        [&unit, started]
        {
            juce::Thread::sleep ((int)beaconAfterMs);
            const auto sentAt = juce::Time::getMillisecondCounter() - started;
            EXPECT_LT (sentAt, windowMs) << "the machine was too slow to send the beacon in the window";
            unit->sendBeaconNow();
        });

    const auto heard = processor.listenForBeacons ((int)windowMs);
    const auto elapsed = juce::Time::getMillisecondCounter() - started;
    beaconSender.join();

    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0].second, "ORV-LATE01");
    EXPECT_GE (elapsed, windowMs);

    const auto silence = processor.listenForBeacons (300);
    EXPECT_TRUE (silence.empty());
}

TEST_F (DiscoverySweepTest, SeveralInstancesPublishWhatTheBeaconsTell)
{
    auto unit = startUnit ("127.0.0.24", "ORV-BEAC01", 19124);
    ASSERT_NE (unit, nullptr);

    ProcessorUnderTest first, second;

    // A state that lost its list gets a new one, after all other children.
    auto& state = first.apvts.state;
    state.removeChild (state.getChildWithName (DEVICE_IP_LIST), nullptr);
    ASSERT_FALSE (state.getChildWithName (DEVICE_IP_LIST).isValid());

    sweepOnNextTick (first);
    ASSERT_TRUE (
        waitFor ([&] { return listedAddresses (first) == juce::StringArray ("127.0.0.24=ORV-BEAC01"); }));
    EXPECT_EQ (state.getChild (state.getNumChildren() - 1).getType(), DEVICE_IP_LIST);

    // No beacon during the next sweep: the list is published empty.
    unit->stop();
    const auto listBefore = state.getChildWithName (DEVICE_IP_LIST);
    sweepOnNextTick (first);
    EXPECT_TRUE (waitFor ([&] { return listedAddresses (first).isEmpty(); }, 10000));
    EXPECT_EQ (state.getChildWithName (DEVICE_IP_LIST), listBefore);
}

TEST_F (DiscoverySweepTest, LoneInstanceProbesByBroadcastUntilASecondOneExists)
{
    auto unit = startUnit ("127.0.0.25", "ORV-LONE01", 19125);
    ASSERT_NE (unit, nullptr);

    struct SweepWatcher : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (property == BROADCAST && !(bool)tree[property])
                ++broadcastSweepsEnded;
        }

        int broadcastSweepsEnded = 0;
    } watcher;

    ProcessorUnderTest lone;
    lone.apvts.state.addListener (&watcher);

    sweepOnNextTick (lone);
    ASSERT_TRUE (waitFor ([&] { return watcher.broadcastSweepsEnded > 0; }, 10000));

    // The broadcast probe does not reach loopback units; beacons do.
    auto second = std::make_unique<ProcessorUnderTest>();
    const auto sweepsSoFar = watcher.broadcastSweepsEnded;
    TestSupport::runMessageLoopFor (300);

    sweepOnNextTick (lone);
    EXPECT_TRUE (
        waitFor ([&] { return listedAddresses (lone) == juce::StringArray ("127.0.0.25=ORV-LONE01"); }));
    EXPECT_EQ (watcher.broadcastSweepsEnded, sweepsSoFar);

    lone.apvts.state.removeListener (&watcher);
}

TEST_F (DiscoverySweepTest, BroadcastSweepEndRefreshesTheBoundUnitsDataPort)
{
    auto unit = startUnit ("127.0.0.26", "ORV-PORT01", 19126, false);
    ASSERT_NE (unit, nullptr);

    ProcessorUnderTest lone;
    auto& state = lone.apvts.state;
    state.setProperty (DEVICE_IP, "127.0.0.26", nullptr);
    state.setProperty (DEVICE_PORT, 1, nullptr);

    sweepOnNextTick (lone);
    EXPECT_TRUE (waitFor ([&] { return (int)state[DEVICE_PORT] == 19126; }, 10000));
    EXPECT_EQ (countRequests (*unit, "/info"), 1);
}
