#include <gtest/gtest.h>

#include "support/MessageLoop.h"
#include "support/StreamingUnitBinding.h"

#include <functional>

using namespace StateIdentifiers;

// A host restores a project while the instance is bound to a unit that streams
// its data: whenever the unit's identity check answers, and whatever it says,
// the plug-in ends up following its unit again, and values set after the
// restore are the ones that stay.

namespace
{
constexpr int generousWaitMs = 10000;

class RestoreWhileBound : public ::testing::Test, protected TestSupport::StreamingUnitBinding
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (startStreamingUnit (50));
        ASSERT_TRUE (waitUntil ([&] { return isBound(); }));
    }

    float valueOf (int index)
    {
        auto& p = *processor->apvts.getParameter (juce::String (index));
        return p.convertFrom0to1 (p.getValue());
    }

    void set (int index, float value)
    {
        auto& p = *processor->apvts.getParameter (juce::String (index));
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    bool waitUntil (const std::function<bool()>& condition)
    {
        return TestSupport::runMessageLoopUntil (condition, generousWaitMs);
    }

    bool bothHold (int index, float value)
    {
        return valueOf (index) == value && unit->getKnob (index) == value;
    }

    /** Saves with knob 3 at 50 and "120 Hz" on, then moves both away. */
    juce::MemoryBlock saveThenMoveAway()
    {
        set (3, 50.0f);
        set (11, 1.0f);
        EXPECT_TRUE (waitUntil ([&] { return bothHold (3, 50.0f) && bothHold (11, 1.0f); }));

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);

        set (3, 120.0f);
        set (11, 0.0f);
        EXPECT_TRUE (waitUntil ([&] { return bothHold (3, 120.0f) && bothHold (11, 0.0f); }));
        return saved;
    }

    /** The saved block, naming another unit's serial; empty when unreadable. */
    static juce::MemoryBlock withSerial (const juce::MemoryBlock& saved, const juce::String& serial)
    {
        juce::MemoryBlock block;

        if (auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize()))
        {
            xml->setAttribute (SERIAL.toString(), serial);
            juce::AudioProcessor::copyXmlToBinary (*xml, block);
        }

        return block;
    }

    void restore (const juce::MemoryBlock& block)
    {
        processor->setStateInformation (block.getData(), (int)block.getSize());
    }

    /** Whether a "/knob?id/value/..." request carries a value for index. */
    static bool sets (const juce::String& request, int index)
    {
        if (!request.startsWith ("/knob?"))
            return false;

        const auto parts =
            juce::StringArray::fromTokens (request.fromFirstOccurrenceOf ("?", false, false), "/", {});

        for (int i = 0; i < parts.size(); i += 2)
            if (parts[i] == juce::String (index))
                return true;

        return false;
    }

    /** The unit's own turn of knob 5 reaches the plug-in: it is not deaf. */
    void expectTheUnitFollowed()
    {
        unit->setKnob (5, 77.0f);
        EXPECT_TRUE (waitUntil ([&] { return valueOf (5) == 77.0f; })) << valueOf (5);
    }
};
} // namespace

TEST_F (RestoreWhileBound, ACheckAnsweringLateKeepsTheValueSetAfterTheRestore)
{
    const auto saved = saveThenMoveAway();

    // Every answer of the unit now takes 1.5 s; requests still land at once.
    unit->setReplyDelay (1500, 1500);
    restore (saved);
    EXPECT_EQ (valueOf (3), 50.0f);
    EXPECT_EQ (valueOf (11), 1.0f);

    TestSupport::runMessageLoopFor (100);
    set (3, 200.0f);

    // Long after the check has answered, the user's value holds on both sides.
    TestSupport::runMessageLoopFor (5000);
    unit->setReplyDelay (0, 0);
    EXPECT_TRUE (waitUntil ([&] { return bothHold (3, 200.0f) && bothHold (11, 1.0f); }))
        << valueOf (3) << " " << unit->getKnob (3);
    TestSupport::runMessageLoopFor (1000);
    EXPECT_TRUE (bothHold (3, 200.0f)) << valueOf (3) << " " << unit->getKnob (3);

    expectTheUnitFollowed();
}

TEST_F (RestoreWhileBound, AFailedCheckStillHandsTheValuesToTheUnitAndFollowsItAgain)
{
    const auto saved = saveThenMoveAway();

    // The unit's identity page is cut short: the check fails.
    unit->setHttpBehaviour (Sim::HttpBehaviour::shortPage);
    restore (saved);
    TestSupport::runMessageLoopFor (1500);
    unit->setHttpBehaviour (Sim::HttpBehaviour::normal);

    EXPECT_TRUE (waitUntil ([&] { return bothHold (3, 50.0f) && bothHold (11, 1.0f); }));
    expectTheUnitFollowed();
}

TEST_F (RestoreWhileBound, ARestoreOfAnotherUnitsSettingsKeepsItsValuesAndFollowsTheBoundUnit)
{
    const auto saved = saveThenMoveAway();
    const auto otherUnits = withSerial (saved, "ORV-OTHER9");
    ASSERT_FALSE (otherUnits.isEmpty());

    restore (otherUnits);
    TestSupport::runMessageLoopFor (1500);

    EXPECT_TRUE (waitUntil ([&] { return bothHold (3, 50.0f) && bothHold (11, 1.0f); }));
    expectTheUnitFollowed();

    juce::String heldSerial, heldIp;
    processor->getHeldDevice (heldSerial, heldIp);
    EXPECT_EQ (heldSerial, "ORV-OTHER9");
}

// The bound address now answers as another unit than the one the link and
// the restore name: the restore's values are not that unit's, so the check
// pushes nothing to it, and the unit there is still followed.
TEST_F (RestoreWhileBound, ARestoreIsNotPushedToAnotherUnitAnsweringAtTheBoundAddress)
{
    const auto saved = saveThenMoveAway();
    const auto elsewhere = withSerial (saved, "ORV-ELSE01");
    ASSERT_FALSE (elsewhere.isEmpty());

    processor->apvts.state.setProperty (SERIAL, "ORV-ELSE01", nullptr);
    unit->clearRequestLog();
    restore (elsewhere);

    EXPECT_TRUE (waitUntil ([&] { return unit->getRequestLog().contains ("/dinfo"); }));
    TestSupport::runMessageLoopFor (1500);

    // The restore's changes went out as any host change does (knobs 3 and
    // 11); a push after the check would carry every value, knob 7's too.
    for (const auto& request : unit->getRequestLog())
        EXPECT_FALSE (sets (request, 7)) << request;

    expectTheUnitFollowed();
}
