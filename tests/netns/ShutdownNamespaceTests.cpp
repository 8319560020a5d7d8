#include <gtest/gtest.h>

#include "ConnectionTestSupport.h"
#include "PeerNetwork.h"
#include "core/KnobBatchProcessor.h"

using namespace ConnectionTestSupport;
using namespace StateIdentifiers;

namespace
{
using ShutdownTest = LinkTest;

/** Sets off every kind of network wait an instance makes towards its unit. */
void startWaitsOnTheUnit (ProcessorUnderTest& processor, const juce::String& unitAddress,
                          const juce::MemoryBlock& restoreBlock)
{
    auto& state = processor.apvts.state;
    state.setProperty (DEVICE_IP, unitAddress, nullptr);
    state.setProperty (UDP_CONNECTED, true, nullptr);                                    // ping
    state.setProperty (UDP_CONNECTED, false, nullptr);                                   // ping again
    processor.connectToDevice (unitAddress);                                             // reachability test
    processor.setStateInformation (restoreBlock.getData(), (int)restoreBlock.getSize()); // identity check
    state.setProperty (PLUGIN_INIT, false, nullptr); // as once the unit's data has come
    setParameter (processor, 3, 77.0f);              // a knob request
}
} // namespace

// A unit that silently drops every packet holds each wait for its whole time-out:
// three 5 s reachability tries for a ping. The instance must not wait for
// them when it goes.
TEST_F (ShutdownTest, AnInstanceGoesWhileItsWaitsOnASilentUnitAreUnderWay)
{
    const juce::String dropping (NamespaceTestSupport::PeerNetwork::droppingAddress);
    ASSERT_FALSE (juce::StreamingSocket().connect (dropping, unitHttpPort, 300))
        << "the address swallows connection attempts";

    const auto restoreBlock = makeHostState ("ORV-GONE02", dropping, { { 1, 3.0f } });

    for (const int lifetimeMs : { 0, 150, 1200 })
    {
        SCOPED_TRACE (lifetimeMs);
        auto processor = std::make_unique<ProcessorUnderTest>();
        startWaitsOnTheUnit (*processor, dropping, restoreBlock);
        TestSupport::runMessageLoopFor (lifetimeMs);

        const auto start = juce::Time::getMillisecondCounter();
        processor.reset();
        const auto elapsedMs = juce::Time::getMillisecondCounter() - start;

        // Ending before the first of the ping's tries ran out shows that the
        // waits were cut short rather than waited out; how quickly is
        // measured by the benchmarks.
        EXPECT_LT (elapsedMs, 4500u);
    }
}

// The sender's connection to a unit that swallows every packet never
// completes; the sender must not wait for its time-out when it goes.
TEST_F (ShutdownTest, TheKnobSenderGoesWhileItsConnectionNeverCompletes)
{
    const juce::String dropping (NamespaceTestSupport::PeerNetwork::droppingAddress);

    for (const int lifetimeMs : { 5, 60, 120, 180 })
    {
        SCOPED_TRACE (lifetimeMs);
        auto sender = std::make_unique<KnobBatchProcessor>();
        sender->setKnob ("3", 200.0f, dropping, unitHttpPort);
        juce::Thread::sleep (lifetimeMs);
        ASSERT_EQ (sender->valuesUnderWay ("3"), juce::Array<float> (200.0f));

        const auto start = juce::Time::getMillisecondCounterHiRes();
        sender.reset();

        // Waiting for the connection would take its whole time-out.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start,
                   (double)KnobBatchProcessor::connectionTimeoutMs / 2);
    }
}

// Every change of the stream's state pings the unit, each ping up to 15 s
// against a unit that swallows packets. A stream that flaps must not take
// every worker: a reachability check asked for meanwhile still comes back.
TEST_F (ShutdownTest, AFlappingStreamLeavesWorkersForOtherChecks)
{
    const juce::String dropping (NamespaceTestSupport::PeerNetwork::droppingAddress);
    auto unit = startUnit ("127.0.0.28", "ORV-FLAP01", 19128, false);
    ASSERT_NE (unit, nullptr);

    ProcessorUnderTest processor;
    auto& state = processor.apvts.state;
    state.setProperty (DEVICE_IP, dropping, nullptr);

    for (int flap = 0; flap < 12; ++flap)
        state.setProperty (UDP_CONNECTED, flap % 2 == 0, nullptr);

    processor.connectToDevice ("127.0.0.28");

    // One ping alone would hold a worker for 15 s.
    EXPECT_TRUE (waitFor ([&] { return stateOf (processor, DEVICE_IP).toString() == "127.0.0.28"; }, 10000));
}
