#include <gtest/gtest.h>

#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/SimulatedUnits.h"

#include <map>
#include <memory>
#include <thread>

using namespace StateIdentifiers;

namespace YAV
{
struct ParameterChangeTestAccess
{
    static juce::uint64 sentAt (const PluginProcessor& p, int index) { return p.sentAt[(size_t)index]; }
};
} // namespace YAV

namespace
{
constexpr int generousWaitMs = 3000;

class ParameterChangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto config = TestSupport::quietUnitConfig();
        unit = std::make_unique<Sim::SimulatedUnit> (config);
        ASSERT_TRUE (unit->start());

        processor = std::make_unique<YAV::PluginProcessor>();
        auto& state = processor->apvts.state;
        state.setProperty (HTTP_PORT, unit->getHttpPort(), nullptr);
        state.setProperty (DEVICE_IP, unit->getAddress(), nullptr);
        setTakeOverPhase (false);
    }

    void TearDown() override
    {
        processor.reset();
        unit.reset();
    }

    void setTakeOverPhase (bool takingOver)
    {
        processor->apvts.state.setProperty (PLUGIN_INIT, takingOver, nullptr);
    }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        return *processor->apvts.getParameter (id);
    }

    void setParameter (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** Only the knob requests: other parts of the processor may ask for pages. */
    juce::StringArray knobRequests() const
    {
        juce::StringArray knobs;

        for (const auto& target : unit->getRequestLog())
            if (target.startsWith ("/knob?"))
                knobs.add (target);

        return knobs;
    }

    bool waitForKnobRequests (int count)
    {
        return TestSupport::runMessageLoopUntil ([&] { return knobRequests().size() >= count; },
                                                 generousWaitMs);
    }

    std::unique_ptr<Sim::SimulatedUnit> unit;
    std::unique_ptr<YAV::PluginProcessor> processor;
};
} // namespace

TEST_F (ParameterChangeTest, AChangeReachesTheBoundUnit)
{
    setParameter ("3", 200.0f);

    ASSERT_TRUE (waitForKnobRequests (1));
    EXPECT_EQ (knobRequests(), juce::StringArray ("/knob?3/200"));
    EXPECT_FLOAT_EQ (unit->getKnob (3), 200.0f);
}

TEST_F (ParameterChangeTest, NothingIsSentDuringTheTakeOverPhase)
{
    setTakeOverPhase (true);
    setParameter ("3", 200.0f);
    setParameter ("10", 1.0f);

    TestSupport::runMessageLoopFor (150);
    EXPECT_TRUE (knobRequests().isEmpty());
}

TEST_F (ParameterChangeTest, EchoWindowHoldsBackAChangeForFiftyMilliseconds)
{
    processor->markEcho (4);
    setParameter ("4", 10.0f);
    TestSupport::runMessageLoopFor (40);
    EXPECT_TRUE (knobRequests().isEmpty());

    processor->markEcho (4);
    juce::Thread::sleep (60);
    setParameter ("4", 20.0f);

    ASSERT_TRUE (waitForKnobRequests (1));
    EXPECT_EQ (knobRequests(), juce::StringArray ("/knob?4/20"));
}

TEST_F (ParameterChangeTest, EchoWindowIsPerIndex)
{
    processor->markEcho (5);
    setParameter ("6", 66.0f);

    ASSERT_TRUE (waitForKnobRequests (1));
    EXPECT_EQ (knobRequests(), juce::StringArray ("/knob?6/66"));
}

TEST_F (ParameterChangeTest, HostAutomationFromAnotherThreadSendsTheSwitch)
{
    std::thread host ([this] { setParameter ("12", 1.0f); });
    host.join();

    ASSERT_TRUE (waitForKnobRequests (1));
    EXPECT_EQ (knobRequests(), juce::StringArray ("/knob?12/1"));
}

TEST_F (ParameterChangeTest, PushAllSendsEveryParameterAndStampsIt)
{
    setTakeOverPhase (true);
    setParameter ("9", 90.5f);
    setParameter ("0", 1.0f);

    const auto before = juce::Time::getMillisecondCounter();
    processor->pushAllParameters (unit->getAddress());

    ASSERT_TRUE (waitForKnobRequests (1));
    TestSupport::runMessageLoopFor (50);
    ASSERT_EQ (knobRequests().size(), 1);

    const auto query = knobRequests()[0].fromFirstOccurrenceOf ("?", false, false);
    const auto parts = juce::StringArray::fromTokens (query, "/", {});
    ASSERT_EQ (parts.size(), 26);

    std::map<int, float> sent;

    for (int i = 0; i < parts.size(); i += 2)
        sent[parts[i].getIntValue()] = parts[i + 1].getFloatValue();

    ASSERT_EQ (sent.size(), 13u);

    for (const auto& [index, value] : sent)
    {
        auto& p = parameter (juce::String (index));
        EXPECT_FLOAT_EQ (value, p.convertFrom0to1 (p.getValue())) << index;
        EXPECT_GE (YAV::ParameterChangeTestAccess::sentAt (*processor, index), (juce::uint64)before) << index;
    }

    EXPECT_FLOAT_EQ (sent[0], 1.0f);
    EXPECT_FLOAT_EQ (sent[9], 90.5f);
    EXPECT_EQ (YAV::ParameterChangeTestAccess::sentAt (*processor, 13), 0u);
    EXPECT_FLOAT_EQ (unit->getKnob (9), 90.5f);
}

TEST_F (ParameterChangeTest, RawBypassLeavesTheParameterAlone)
{
    processor->sendBypassRaw (1.0f);

    ASSERT_TRUE (waitForKnobRequests (1));
    EXPECT_EQ (knobRequests(), juce::StringArray ("/knob?0/1"));
    EXPECT_EQ (parameter ("0").getValue(), 0.0f);
}

TEST_F (ParameterChangeTest, ChangesFollowTheStatesAddressAndPort)
{
    auto config = TestSupport::quietUnitConfig ("127.0.0.3");
    Sim::SimulatedUnit other (config);
    ASSERT_TRUE (other.start());

    processor->apvts.state.setProperty (HTTP_PORT, other.getHttpPort(), nullptr);
    processor->apvts.state.setProperty (DEVICE_IP, other.getAddress(), nullptr);
    setTakeOverPhase (false);
    setParameter ("7", 70.0f);

    ASSERT_TRUE (TestSupport::runMessageLoopUntil (
        [&] { return other.getRequestLog().contains ("/knob?7/70"); }, generousWaitMs));
    EXPECT_TRUE (knobRequests().isEmpty());
}
