#include <gtest/gtest.h>

#include "PeerNetwork.h"
#include "StateIdentifiers.h"
#include "core/KnobBatchProcessor.h"
#include "support/MessageLoop.h"
#include "support/SimulatedUnits.h"
#include "support/StreamingUnitBinding.h"

// A processor switched from one streaming unit to another on this
// namespace's loopback; each unit's data comes from its own address, which
// Wine's loopback does not keep apart.

using namespace StateIdentifiers;

namespace
{
/** A processor bound to unit A, which streams its data, and a second unit B
    on the same HTTP port, ready to stream to the same data port. */
class SwitchOfUnit : public ::testing::Test, protected TestSupport::StreamingUnitBinding
{
protected:
    void SetUp() override
    {
        const auto problem = NamespaceTestSupport::PeerNetwork::get().getProblem();
        ASSERT_TRUE (problem.isEmpty()) << problem;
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
