#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/MessageLoop.h"
#include "support/SimulatedUnits.h"
#include "support/StreamingUnitBinding.h"

#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

// The whole road between host and unit: a processor bound to a simulated unit
// that streams its data, automated from a host thread while the unit's own
// controls move.

namespace
{
constexpr int generousWaitMs = 8000;
// Wider than half a knob step, the processor's "same value": the unit keeps
// the values set by hand unsnapped, up to half a step from the step their
// parameter snaps them to, and the rest allows for float rounding.
constexpr float knobTolerance = 0.006f;

bool isSwitch (int index)
{
    return index == 0 || index >= 10;
}

/** Runs work on a thread of its own (the host's, or a hand on the unit) while
    the message loop runs here, and returns once it has ended. */
void runBesideMessageLoop (const std::function<void()>& work)
{
    std::atomic<bool> done{ false };
    std::thread worker (
        [&]
        {
            work();
            done = true;
        });

    TestSupport::runMessageLoopUntil ([&] { return done.load(); }, 600000);
    worker.join();
}

class BoundToStreamingUnit : public ::testing::Test, protected TestSupport::StreamingUnitBinding
{
protected:
    void start (int streamIntervalMs)
    {
        ASSERT_TRUE (startStreamingUnit (streamIntervalMs));
        ASSERT_TRUE (TestSupport::runMessageLoopUntil ([&] { return isBound(); }, generousWaitMs))
            << "the unit's first data ends the take-over phase";
    }

    juce::RangedAudioParameter& parameter (int index)
    {
        return *processor->apvts.getParameter (juce::String (index));
    }

    float valueOf (int index) { return parameter (index).convertFrom0to1 (parameter (index).getValue()); }

    /** As a host sets a parameter: on whatever thread calls this. */
    void hostSet (int index, float value)
    {
        auto& p = parameter (index);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    bool agree (int index) { return std::abs (valueOf (index) - unit->getKnob (index)) < knobTolerance; }

    bool allAgree()
    {
        for (int index = 0; index <= 12; ++index)
            if (!agree (index))
                return false;

        return true;
    }

    juce::String describeDifferences()
    {
        juce::String text;

        for (int index = 0; index <= 12; ++index)
            if (!agree (index))
                text << "\"" << parameter (index).getName (32) << "\": plug-in " << valueOf (index)
                     << ", unit " << unit->getKnob (index) << "; ";

        return text;
    }

    bool waitUntil (const std::function<bool()>& condition)
    {
        return TestSupport::runMessageLoopUntil (condition, generousWaitMs);
    }

    /** The values the unit received for index, in arrival order. */
    std::vector<float> valuesSent (int index) const
    {
        std::vector<float> values;

        for (const auto& pairs : TestSupport::knobRequestPairs (unit->getRequestLog()))
            if (const auto found = pairs.find (juce::String (index)); found != pairs.end())
                values.push_back (found->second);

        return values;
    }

    /** The values received, each run of one value (a value sent once more)
        taken once. */
    static std::vector<float> withoutRepeats (const std::vector<float>& received)
    {
        std::vector<float> values;

        for (auto value : received)
            if (values.empty() || std::abs (values.back() - value) >= knobTolerance)
                values.push_back (value);

        return values;
    }
};

/** The unit streams at 20 Hz or at 100 Hz. */
class ParameterPath : public BoundToStreamingUnit, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override { start (GetParam()); }
};
} // namespace

//==============================================================================
TEST_P (ParameterPath, EveryValueOfAutomationAtFiftyHertzArrivesInOrder)
{
    std::vector<float> knobValues, switchValues;

    for (int step = 0; step < 50; ++step)
    {
        knobValues.push_back ((float)(3 + 5 * step));
        switchValues.push_back ((float)((step + 1) % 2));
    }

    unit->clearRequestLog();

    // Every 20 ms, each change once the unit has the one before: the sender
    // then never has two values of a control to merge, so every value must
    // reach the unit, in order. On a loaded machine a step waits longer.
    runBesideMessageLoop (
        [&]
        {
            for (size_t step = 0; step < knobValues.size(); ++step)
            {
                hostSet (1, knobValues[step]);
                hostSet (11, switchValues[step]);
                juce::Thread::sleep (20);

                for (int waited = 0; waited < generousWaitMs && (unit->getKnob (1) != knobValues[step] ||
                                                                 unit->getKnob (11) != switchValues[step]);
                     waited += 2)
                    juce::Thread::sleep (2);
            }
        });

    ASSERT_TRUE (waitUntil ([&] { return unit->getKnob (1) == knobValues.back() && allAgree(); }))
        << describeDifferences();
    EXPECT_THAT (withoutRepeats (valuesSent (1)),
                 ::testing::Pointwise (::testing::FloatNear (knobTolerance), knobValues));
    EXPECT_THAT (withoutRepeats (valuesSent (11)),
                 ::testing::Pointwise (::testing::FloatNear (knobTolerance), switchValues));
    EXPECT_FLOAT_EQ (valueOf (1), knobValues.back());
    EXPECT_FLOAT_EQ (valueOf (11), switchValues.back());
}

TEST_P (ParameterPath, AutomationAtOneKilohertzEndsWithTheLastValueOnBothSides)
{
    constexpr int steps = 1000;
    auto knobAt = [] (int step) { return (float)((step * 7) % 256); };
    auto switchAt = [] (int step) { return (float)((step / 10) % 2); };

    runBesideMessageLoop (
        [&]
        {
            for (int step = 0; step < steps; ++step)
            {
                hostSet (7, knobAt (step));
                hostSet (12, switchAt (step));
                juce::Thread::sleep (1);
            }
        });

    ASSERT_TRUE (waitUntil (
        [&]
        { return unit->getKnob (7) == knobAt (steps - 1) && unit->getKnob (12) == switchAt (steps - 1); }))
        << describeDifferences();

    // Several data periods later, the unit's data has not moved the plug-in.
    TestSupport::runMessageLoopFor (400);
    EXPECT_FLOAT_EQ (valueOf (7), knobAt (steps - 1));
    EXPECT_FLOAT_EQ (valueOf (12), switchAt (steps - 1));
    EXPECT_TRUE (allAgree()) << describeDifferences();
}

TEST_P (ParameterPath, AKnobTheUnitOverridesDuringAutomationFollowsTheUnit)
{
    runBesideMessageLoop (
        [&]
        {
            for (int step = 0; step < 200; ++step)
            {
                hostSet (4, (float)(100 + step % 100));

                if (step == 60)
                {
                    unit->setOverride (4, true);
                    unit->setKnob (4, 33.0f);
                }

                if (step == 120)
                    unit->setKnob (4, 44.0f);

                juce::Thread::sleep (5);
            }
        });

    // The unit has been sent the host's last value and kept its own; the
    // plug-in took the unit's value when it changed, and the host's points
    // after it stay.
    const auto lastHostValue = (float)(100 + 199 % 100);
    ASSERT_TRUE (waitUntil (
        [&]
        {
            const auto sent = valuesSent (4);
            return !sent.empty() && sent.back() == lastHostValue;
        }))
        << valueOf (4);
    EXPECT_FLOAT_EQ (unit->getKnob (4), 44.0f);
    EXPECT_FLOAT_EQ (valueOf (4), lastHostValue);

    // Letting go of the knob, the unit keeps its value, and the plug-in takes it.
    unit->setOverride (4, false);
    EXPECT_TRUE (waitUntil ([&] { return valueOf (4) == 44.0f; })) << valueOf (4);
    TestSupport::runMessageLoopFor (300);
    EXPECT_FLOAT_EQ (valueOf (4), 44.0f);
    EXPECT_TRUE (allAgree()) << describeDifferences();
}

TEST_P (ParameterPath, TheUnitsDataRightAfterAHostChangeDoesNotPutTheOlderValueBack)
{
    for (int round = 1; round <= 20; ++round)
    {
        const auto wanted = (float)(round * 11);
        hostSet (2, wanted);
        unit->sendDatagramNow();

        const auto start = juce::Time::getMillisecondCounter();

        while (juce::Time::getMillisecondCounter() - start < 60)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            ASSERT_FLOAT_EQ (valueOf (2), wanted) << "round " << round;
        }
    }

    EXPECT_TRUE (waitUntil ([&] { return allAgree(); })) << describeDifferences();
}

TEST_P (ParameterPath, ARestoreWhileBoundEndsWithTheRestoredValuesOnBothSides)
{
    for (const auto fromMessageThread : { true, false })
    {
        SCOPED_TRACE (fromMessageThread ? "restored on the message thread" : "restored on a host thread");

        hostSet (3, 200.0f);
        hostSet (11, 1.0f);
        ASSERT_TRUE (waitUntil ([&] { return unit->getKnob (3) == 200.0f && unit->getKnob (11) == 1.0f; }));

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);

        hostSet (3, 50.0f);
        hostSet (11, 0.0f);
        ASSERT_TRUE (waitUntil ([&] { return unit->getKnob (3) == 50.0f && unit->getKnob (11) == 0.0f; }));

        auto restore = [&] { processor->setStateInformation (saved.getData(), (int)saved.getSize()); };

        if (fromMessageThread)
            restore();
        else
            runBesideMessageLoop (restore);

        ASSERT_TRUE (waitUntil ([&] { return unit->getKnob (3) == 200.0f && unit->getKnob (11) == 1.0f; }))
            << describeDifferences();

        // The unit's data keeps coming; the restored values stay.
        TestSupport::runMessageLoopFor (500);
        EXPECT_FLOAT_EQ (valueOf (3), 200.0f);
        EXPECT_FLOAT_EQ (valueOf (11), 1.0f);
        EXPECT_TRUE (waitUntil ([&] { return allAgree(); })) << describeDifferences();

        // And the unit's own moves are followed again.
        unit->setKnob (3, 99.0f);
        EXPECT_TRUE (waitUntil ([&] { return valueOf (3) == 99.0f; })) << valueOf (3);
        unit->setKnob (11, 0.0f);
        EXPECT_TRUE (waitUntil ([&] { return valueOf (11) == 0.0f; }));
    }
}

INSTANTIATE_TEST_SUITE_P (UnitStreaming, ParameterPath, ::testing::Values (50, 10),
                          [] (const auto& testInfo)
                          { return "Every" + std::to_string (testInfo.param) + "ms"; });

//==============================================================================
// Rounds of everything at once: host automation of random parameters, saves
// and restores of an earlier saved state, hand turns on the unit with its
// override on while turning, switch presses on the unit, a unit that goes away
// and comes back, and, in some rounds, a unit that answers each request only
// after 150-400 ms. After each round, once quiet, the plug-in and the unit hold
// the same thirteen values, and each is the last intent where that is
// unambiguous: the host's (or a restore's) when it came after the unit's last
// own change of that control, the unit's when that came after.
// ORVEL_CONVERGENCE_SEED replays a run.
class Convergence : public BoundToStreamingUnit
{
protected:
    void SetUp() override { start (50); }

    /** The last intent per control, from either side. */
    struct Intent
    {
        juce::uint32 hostAt = 0, unitAt = 0;
        float hostValue = 0.0f, unitValue = 0.0f;
    };

    // Closer than this, the host's and the unit's changes race: a request on
    // its way may land before or after the unit's own change.
    static constexpr juce::uint32 ambiguousMs = 2000;

    void hostIntends (int index, float value)
    {
        const std::lock_guard<std::mutex> lock (intentLock);
        intents[(size_t)index].hostAt = juce::Time::getMillisecondCounter();
        intents[(size_t)index].hostValue = value;
    }

    void unitIntends (int index, float value)
    {
        const std::lock_guard<std::mutex> lock (intentLock);
        intents[(size_t)index].unitAt = juce::Time::getMillisecondCounter();
        intents[(size_t)index].unitValue = value;
    }

    /** The value that must win at index, or NaN when the two sides raced. */
    float expectedValue (int index)
    {
        const std::lock_guard<std::mutex> lock (intentLock);
        const auto& intent = intents[(size_t)index];

        if (intent.hostAt != 0 && (intent.unitAt == 0 || intent.hostAt > intent.unitAt + ambiguousMs))
            return intent.hostValue;

        if (intent.unitAt != 0 && (intent.hostAt == 0 || intent.unitAt > intent.hostAt + ambiguousMs))
            return intent.unitValue;

        return std::numeric_limits<float>::quiet_NaN();
    }

    bool lastIntentsHold()
    {
        for (int index = 0; index <= 12; ++index)
            if (const auto expected = expectedValue (index);
                !std::isnan (expected) && std::abs (valueOf (index) - expected) >= knobTolerance)
                return false;

        return true;
    }

    juce::String describeIntents()
    {
        juce::String text;

        for (int index = 0; index <= 12; ++index)
            if (const auto expected = expectedValue (index);
                !std::isnan (expected) && std::abs (valueOf (index) - expected) >= knobTolerance)
                text << "\"" << parameter (index).getName (32) << "\": last intent " << expected
                     << ", plug-in " << valueOf (index) << "; ";

        return text;
    }

    /** A restore is the host's intent for every value the block holds. */
    void restoreIntends (const juce::MemoryBlock& block)
    {
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize()))
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                hostIntends (param->getIntAttribute ("id"), (float)param->getDoubleAttribute ("value"));
    }

    void handTurns (juce::Random& r, const juce::String& address)
    {
        const auto end = juce::Time::getMillisecondCounter() + 1000;

        while (juce::Time::getMillisecondCounter() < end)
        {
            switch (r.nextInt (10))
            {
                case 0:
                case 1:
                case 2:
                {
                    const auto knob = 1 + r.nextInt (9);
                    unit->setOverride (knob, true);

                    for (int turn = 0; turn < 5; ++turn)
                    {
                        const auto value = (float)r.nextInt (256);
                        unit->setKnob (knob, value);
                        unitIntends (knob, value);
                        juce::Thread::sleep (20 + r.nextInt (40));
                    }

                    // Letting go: what the unit holds now is its own choice.
                    unit->setOverride (knob, false);
                    unitIntends (knob, unit->getKnob (knob));
                    break;
                }

                case 3:
                case 4:
                {
                    const int switches[] = { 0, 10, 11, 12 };
                    const auto index = switches[r.nextInt (4)];
                    const auto value = unit->getKnob (index) > 0.5f ? 0.0f : 1.0f;
                    unit->setKnob (index, value);
                    unitIntends (index, value);
                    break;
                }

                case 5:
                    unit->stop();
                    juce::Thread::sleep (100 + r.nextInt (500));
                    unit->restartAt (address);
                    break;

                default:
                    break;
            }

            juce::Thread::sleep (r.nextInt (100));
        }
    }

    void hostAutomates (juce::Random& r)
    {
        const auto end = juce::Time::getMillisecondCounter() + 1000;

        while (juce::Time::getMillisecondCounter() < end)
        {
            const auto action = r.nextInt (40);

            if (action == 0)
            {
                savedStates.emplace_back();
                processor->getStateInformation (savedStates.back());
            }
            else if (action == 1 && !savedStates.empty())
            {
                const auto& block = savedStates[(size_t)r.nextInt ((int)savedStates.size())];
                processor->setStateInformation (block.getData(), (int)block.getSize());
                restoreIntends (block);
            }
            else
            {
                const auto index = r.nextInt (13);
                const auto value = isSwitch (index) ? (float)r.nextInt (2) : (float)r.nextInt (511) / 2.0f;
                hostSet (index, value);
                hostIntends (index, value);
            }

            juce::Thread::sleep (1 + r.nextInt (20));
        }
    }

    std::mutex intentLock;
    std::array<Intent, 13> intents{};
    std::vector<juce::MemoryBlock> savedStates;
};

TEST_F (Convergence, PlugInAndUnitAgreeOnTheLastIntentAfterEveryRound)
{
    const auto* seedText = std::getenv ("ORVEL_CONVERGENCE_SEED");
    const auto seed = seedText != nullptr ? juce::String (seedText).getLargeIntValue()
                                          : juce::Random::getSystemRandom().nextInt64();
    std::cout << "convergence seed " << seed << " (replay with ORVEL_CONVERGENCE_SEED=" << seed << ")"
              << std::endl;
    SCOPED_TRACE ("seed " + std::to_string (seed) + " (replay with ORVEL_CONVERGENCE_SEED)");

    // Fewer rounds where each is slow (the ThreadSanitizer suite sets them).
    const auto* roundsText = std::getenv ("ORVEL_CONVERGENCE_ROUNDS");
    const int rounds = roundsText != nullptr ? juce::jmax (1, juce::String (roundsText).getIntValue()) : 10;

    juce::Random random (seed);

    for (int round = 1; round <= rounds; ++round)
    {
        const auto slowReplies = random.nextBool();
        SCOPED_TRACE ("round " + std::to_string (round) + (slowReplies ? ", replies after 150-400 ms" : ""));
        unit->setReplyDelay (slowReplies ? 150 : 0, slowReplies ? 400 : 0);

        const auto hostSeed = random.nextInt64();
        const auto handSeed = random.nextInt64();
        const auto address = unit->getAddress();

        std::atomic<bool> handDone{ false };
        std::thread hand (
            [this, handSeed, address, &handDone]
            {
                juce::Random r (handSeed);
                handTurns (r, address);
                handDone = true;
            });

        runBesideMessageLoop (
            [this, hostSeed]
            {
                juce::Random r (hostSeed);
                hostAutomates (r);
            });

        TestSupport::runMessageLoopUntil ([&] { return handDone.load(); }, 600000);
        hand.join();

        ASSERT_TRUE (
            TestSupport::runMessageLoopUntil ([&] { return allAgree() && lastIntentsHold(); }, 30000))
            << describeDifferences() << describeIntents();
    }
}
