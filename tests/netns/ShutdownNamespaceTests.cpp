#include <gtest/gtest.h>

#include "ConnectionTestSupport.h"
#include "PeerNetwork.h"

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
    setParameter (processor, 3, 77.0f);                                                  // a knob request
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
