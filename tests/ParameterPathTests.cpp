#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/HostReportCounter.h"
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

    /** Runs the message loop until the unit has sent count more datagrams of
        its stream, and says whether condition held at every turn. What must
        stay put is watched over the unit's data, not over a time: a machine
        too loaded to send or take the data then watches longer instead of
        watching nothing (the unit never sends two datagrams to catch up). */
    bool holdsWhileUnitSends (int count, const std::function<bool()>& condition)
    {
        const auto until = unit->getDatagramsSent() + count;
        auto held = true;
        const auto sentAll = TestSupport::runMessageLoopUntil (
            [&]
            {
                held = held && condition();
                return !held || unit->getDatagramsSent() >= until;
            },
            generousWaitMs + count * 100);
        EXPECT_TRUE (!held || sentAll) << "the unit's stream went on";
        return held;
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

    // Over several datagrams, the unit's data does not move the plug-in.
    EXPECT_TRUE (holdsWhileUnitSends (
        8, [&] { return valueOf (7) == knobAt (steps - 1) && valueOf (12) == switchAt (steps - 1); }))
        << describeDifferences();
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
    EXPECT_TRUE (holdsWhileUnitSends (6, [&] { return valueOf (4) == 44.0f; })) << valueOf (4);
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
        EXPECT_TRUE (holdsWhileUnitSends (10, [&] { return valueOf (3) == 200.0f && valueOf (11) == 1.0f; }))
            << describeDifferences();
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
// The edges of the road: a second instance on the same unit, a unit that keeps
// whole positions, a unit whose answers never come, datagrams handled late and
// a hand on the unit while an older host value still waits to be sent.
namespace
{
class RoadEdges : public BoundToStreamingUnit
{
protected:
    static constexpr int streamIntervalMs = 50;
    /** The datagrams that the echo review's wait spans. */
    static constexpr int datagramsPerAwait = (int)YAV::EchoControl::awaitMs / streamIntervalMs + 1;

    void SetUp() override { start (streamIntervalMs); }

    void TearDown() override { other.reset(); }

    /** A second processor bound to the same unit, as a second instance of the
        plug-in in the same host is. */
    void bindSecondInstance()
    {
        other = std::make_unique<YAV::PluginProcessor>();
        auto& state = other->apvts.state;

        for (const auto& property : { StateIdentifiers::HTTP_PORT, StateIdentifiers::SERIAL,
                                      StateIdentifiers::DEVICE_IP, StateIdentifiers::DEVICE_PORT })
            state.setProperty (property, processor->apvts.state[property], nullptr);

        ASSERT_TRUE (waitUntil ([&] { return !(bool)state[StateIdentifiers::PLUGIN_INIT]; }));
    }

    float otherValueOf (int index)
    {
        auto& p = *other->apvts.getParameter (juce::String (index));
        return p.convertFrom0to1 (p.getValue());
    }

    std::unique_ptr<YAV::PluginProcessor> other;
};
} // namespace

TEST_F (RoadEdges, AChangeOnOneInstanceIsFollowedByTheOtherOnTheSameUnit)
{
    bindSecondInstance();

    for (const auto fromMessageThread : { false, true })
    {
        SCOPED_TRACE (fromMessageThread ? "set on the message thread" : "set on a host thread");
        const auto wanted = fromMessageThread ? 88.0f : 51.0f;
        unit->clearRequestLog();

        if (fromMessageThread)
            hostSet (3, wanted);
        else
            runBesideMessageLoop ([&] { hostSet (3, wanted); });

        EXPECT_TRUE (waitUntil ([&] { return otherValueOf (3) == wanted; })) << otherValueOf (3);
        EXPECT_TRUE (
            holdsWhileUnitSends (12, [&] { return otherValueOf (3) == wanted && valueOf (3) == wanted; }))
            << otherValueOf (3);
        EXPECT_EQ (valuesSent (3), std::vector<float> ({ wanted })) << "the second instance sends nothing";
    }
}

// The other instance's change is followed a message later; a change made
// here in between is the newer one and stays, here and on the unit.
TEST_F (RoadEdges, AChangeMirroredLateNeverOverwritesANewerOneMadeHere)
{
    bindSecondInstance();
    auto& otherParameter = *other->apvts.getParameter ("5");

    otherParameter.setValueNotifyingHost (otherParameter.convertTo0to1 (30.0f));

    // The unit has the other's 30 before the 200 is set here, while the
    // mirrored 30 still waits for the message loop.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)generousWaitMs;

    while (unit->getKnob (5) != 30.0f && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (5);

    ASSERT_EQ (unit->getKnob (5), 30.0f);
    hostSet (5, 200.0f);

    EXPECT_TRUE (holdsWhileUnitSends (12, [&] { return valueOf (5) == 200.0f; })) << valueOf (5);
    EXPECT_TRUE (waitUntil ([&] { return unit->getKnob (5) == 200.0f && otherValueOf (5) == 200.0f; }))
        << "unit " << unit->getKnob (5) << ", other " << otherValueOf (5);
    EXPECT_TRUE (holdsWhileUnitSends (datagramsPerAwait + 12,
                                      [&] { return valueOf (5) == 200.0f && unit->getKnob (5) == 200.0f; }))
        << valueOf (5) << ", unit " << unit->getKnob (5);
}

TEST_F (RoadEdges, AValueStillWaitingAtTheOtherInstanceIsOnItsWayHereToo)
{
    bindSecondInstance();
    TestSupport::HostReportCounter reports (*other);

    // The first instance's 51 waits behind its 10, which the unit answers late.
    unit->setReplyDelay (400, 400);
    hostSet (3, 10.0f);
    ASSERT_TRUE (waitUntil ([&] { return unit->getKnob (3) == 10.0f; }));
    hostSet (3, 51.0f);

    // Followed in a message of its own, then never taken back to 10.
    ASSERT_TRUE (waitUntil ([&] { return otherValueOf (3) == 51.0f; })) << otherValueOf (3);
    EXPECT_TRUE (holdsWhileUnitSends (30, [&] { return otherValueOf (3) == 51.0f; })) << otherValueOf (3);
    EXPECT_TRUE (waitUntil ([&] { return unit->getKnob (3) == 51.0f; }));
    EXPECT_EQ (reports.gestures (3), 0) << "nothing taken as the unit's own";
}

TEST_F (RoadEdges, AChangeMirroredDuringADragInTheOtherEditorWaitsForTheDragToEnd)
{
    bindSecondInstance();
    auto& dragged = *other->apvts.getParameter ("5");

    // The other editor's drag: a gesture that the processor did not begin.
    dragged.beginChangeGesture();
    dragged.setValueNotifyingHost (dragged.convertTo0to1 (30.0f));
    ASSERT_TRUE (waitUntil ([&] { return unit->getKnob (5) == 30.0f; }));

    hostSet (5, 200.0f);
    ASSERT_TRUE (waitUntil ([&] { return unit->getKnob (5) == 200.0f; }));
    EXPECT_TRUE (holdsWhileUnitSends (6, [&] { return otherValueOf (5) == 30.0f; }))
        << "moved inside the drag to " << otherValueOf (5);

    // Let go without moving again: the newer value from the first instance is
    // the one that counts.
    dragged.endChangeGesture();
    EXPECT_TRUE (waitUntil ([&] { return otherValueOf (5) == 200.0f && unit->getKnob (5) == 200.0f; }))
        << otherValueOf (5) << ", unit " << unit->getKnob (5);
}

TEST_F (RoadEdges, AUnitThatKeepsWholePositionsEchoesAValueWithAFraction)
{
    unit->setKeepsWholePositions (true);
    TestSupport::HostReportCounter reports (*processor);

    hostSet (2, 100.6f);
    runBesideMessageLoop ([&] { hostSet (6, 50.4f); });
    ASSERT_TRUE (waitUntil ([&] { return unit->getKnob (2) == 101.0f && unit->getKnob (6) == 50.0f; }));

    // Past the time after which a value not reported back is sent again.
    EXPECT_TRUE (holdsWhileUnitSends (
        datagramsPerAwait + 12,
        [&] { return std::abs (valueOf (2) - 100.6f) < 0.001f && std::abs (valueOf (6) - 50.4f) < 0.001f; }))
        << valueOf (2) << ", " << valueOf (6);
    EXPECT_EQ (reports.totalGestures(), 0) << "the unit's echo is not its own change";
    EXPECT_EQ (valuesSent (2).size(), 1u);
    EXPECT_EQ (valuesSent (6).size(), 1u);
}

TEST_F (RoadEdges, AValueSentThreeTimesWithTheDatagramsHandledLateReachesTheHostOnlyFromIt)
{
    TestSupport::HostReportCounter reports (*processor);

    // The message thread is busy (this one runs no loop) while the host sends
    // 100, 150, 100 and the unit takes and reports each.
    std::thread host (
        [&]
        {
            for (const auto value : { 100.0f, 150.0f, 100.0f })
            {
                hostSet (4, value);

                for (int waited = 0; waited < generousWaitMs && unit->getKnob (4) != value; waited += 2)
                    juce::Thread::sleep (2);

                // The unit's next datagrams report it.
                const auto reportedBy = unit->getDatagramsSent() + 2;

                for (int waited = 0; waited < generousWaitMs && unit->getDatagramsSent() < reportedBy;
                     waited += 2)
                    juce::Thread::sleep (2);
            }
        });
    host.join();

    EXPECT_TRUE (holdsWhileUnitSends (10, [&] { return valueOf (4) == 100.0f; })) << valueOf (4);
    EXPECT_EQ (reports.reports (4), 3) << "the host's three changes and nothing more";
    EXPECT_EQ (reports.gestures (4), 0);
    EXPECT_EQ (valuesSent (4), std::vector<float> ({ 100.0f, 150.0f, 100.0f }));
}

TEST_F (RoadEdges, AValueTheSenderStillRetriesIsNeverGivenUp)
{
    TestSupport::HostReportCounter reports (*processor);
    unit->setHttpBehaviour (Sim::HttpBehaviour::silent);

    // The unit's stream goes on with its own 127 while no answer comes.
    runBesideMessageLoop ([&] { hostSet (3, 200.0f); });
    EXPECT_TRUE (holdsWhileUnitSends (2 * datagramsPerAwait + 10, [&] { return valueOf (3) == 200.0f; }))
        << valueOf (3);

    unit->setHttpBehaviour (Sim::HttpBehaviour::normal);
    ASSERT_TRUE (waitUntil ([&] { return unit->getKnob (3) == 200.0f; }));
    EXPECT_TRUE (holdsWhileUnitSends (6, [&] { return valueOf (3) == 200.0f; }));
    EXPECT_EQ (reports.reports (3), 1);
    EXPECT_EQ (reports.gestures (3), 0);
}

TEST_F (RoadEdges, ASwitchPressedOnTheUnitAfterSeveralSendsIsTakenOnceEverySendHasLanded)
{
    // Each of the host's values lands before the next: once the last has,
    // nothing is on its way.
    runBesideMessageLoop (
        [&]
        {
            for (const auto value : { 1.0f, 0.0f, 1.0f })
            {
                hostSet (10, value);

                for (int waited = 0; waited < generousWaitMs && unit->getKnob (10) != value; waited += 2)
                    juce::Thread::sleep (2);
            }
        });

    unit->setKnob (10, 0.0f);
    const auto pressedAt = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (waitUntil ([&] { return valueOf (10) == 0.0f; }));
    EXPECT_LT (juce::Time::getMillisecondCounter() - pressedAt, YAV::EchoControl::awaitMs)
        << "taken from the unit's data, not by the echo review";
    EXPECT_TRUE (holdsWhileUnitSends (datagramsPerAwait + 10,
                                      [&] { return valueOf (10) == 0.0f && unit->getKnob (10) == 0.0f; }))
        << "plug-in " << valueOf (10) << ", unit " << unit->getKnob (10);
}

TEST_F (RoadEdges, AHandOnTheUnitAfterTheHostsLastChangeWinsOverValuesStillWaitingToBeSent)
{
    // Each answer takes 600 ms: the host's last values wait in the sender.
    unit->setReplyDelay (600, 600);
    runBesideMessageLoop (
        [&]
        {
            for (int step = 1; step <= 10; ++step)
            {
                hostSet (6, (float)(10 * step));
                juce::Thread::sleep (5);
            }
        });

    TestSupport::runMessageLoopFor (300);
    unit->setOverride (6, true);
    unit->setKnob (6, 33.0f);
    TestSupport::runMessageLoopFor (120);
    unit->setOverride (6, false);

    ASSERT_TRUE (waitUntil ([&] { return valueOf (6) == 33.0f; })) << valueOf (6);
    EXPECT_TRUE (holdsWhileUnitSends (40, [&] { return valueOf (6) == 33.0f && unit->getKnob (6) == 33.0f; }))
        << "plug-in " << valueOf (6) << ", unit " << unit->getKnob (6);
}

//==============================================================================
// Rounds of everything at once: host automation of random parameters, saves
// and restores of an earlier saved state, hand turns on the unit with its
// override on while turning, switch presses on the unit, a unit that goes away
// and comes back, and, in some rounds, a unit that answers each request only
// after 150-400 ms, while the hand turns go on. The unit keeps whole positions,
// as a real one does. After each round, once quiet, the plug-in and the unit
// hold the same thirteen values before the echo review would have had to send
// or take anything, and each is the last intent where that is unambiguous: the
// host's (or a restore's) when it came well after the unit's last own change
// of that control, the unit's when that came after the host's last change.
// ORVEL_CONVERGENCE_SEED replays a run.
class Convergence : public BoundToStreamingUnit
{
protected:
    void SetUp() override
    {
        start (50);
        unit->setKeepsWholePositions (true);
    }

    /** The last intent per control, from either side. */
    struct Intent
    {
        juce::uint32 hostAt = 0, unitAt = 0;
        float hostValue = 0.0f, unitValue = 0.0f;
    };

    // A hand on the unit this long after the host's last change of that
    // control wins, whatever the host's values still waiting to be sent.
    static constexpr juce::uint32 handWinsAfterMs = 300;

    // A host change this long after the hand let go wins; closer, the two
    // race: the unit's report of letting go may reach the plug-in after it.
    static constexpr juce::uint32 hostWinsAfterMs = 1000;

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

        if (intent.hostAt != 0 && (intent.unitAt == 0 || intent.hostAt > intent.unitAt + hostWinsAfterMs))
            return intent.hostValue;

        if (intent.unitAt != 0 && (intent.hostAt == 0 || intent.unitAt > intent.hostAt + handWinsAfterMs))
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

    /** At the resolution the unit keeps. */
    bool allAgreeOnTheUnit()
    {
        for (int index = 0; index <= 12; ++index)
            if (std::round (valueOf (index)) != unit->getKnob (index))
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

        // Quiet from here, once a unit that went away is bound again: the
        // sides agree before the review would send a value again or take the
        // unit's own.
        ASSERT_TRUE (TestSupport::runMessageLoopUntil (
            [&] { return isBound() && (bool)processor->apvts.state[StateIdentifiers::UDP_CONNECTED]; },
            30000));
        const auto quietAt = juce::Time::getMillisecondCounter();
        ASSERT_TRUE (TestSupport::runMessageLoopUntil (
            [&] { return allAgreeOnTheUnit() && lastIntentsHold(); }, 30000))
            << describeDifferences() << describeIntents();
        const auto agreedAfterMs = juce::Time::getMillisecondCounter() - quietAt;
        std::cout << "round " << round << (slowReplies ? " (slow)" : "") << ": agreed after " << agreedAfterMs
                  << " ms" << std::endl;
        EXPECT_LT (agreedAfterMs, YAV::EchoControl::awaitMs) << describeDifferences();
    }
}
