/*
 * Checks how the processor turns parameter changes into "/knob?index/value" HTTP requests to a
 * simulated unit, and how it handles values coming back in the unit's data reports. The fixture
 * starts a SimulatedUnit, points the processor's state at the unit's address and port, and leaves
 * the take-over phase. Tests then set parameters, feed made-up datagrams through applyDeviceJson,
 * and read the unit's request log and knobs. They cover the take-over phase, per-index echo
 * windows, pushing every parameter, lagging or overridden unit data against host and editor
 * changes, allocation- and lock-free parameterChanged, and millisecond stamps that survive the
 * counter's wrap.
 */
#include <gtest/gtest.h>

#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "UnitMessages.h"
#include "core/MillisecondStamps.h"
#include "core/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/AudioThreadCounts.h"
#include "support/HostReportCounter.h"
#include "support/KnobRequestPairs.h"
#include "support/LockCounter.h"
#include "support/MessageLoop.h"
#include "support/SimulatedUnits.h"

#include <array>
#include <map>
#include <memory>
#include <thread>

using namespace StateIdentifiers;

namespace YAV
{
// Lets the tests read the processor's per-index send stamps and call its parameterChanged
// directly, as a host thread would.
struct ParameterChangeTestAccess
{
    // A stamp of 0 means the index has never been sent.
    static juce::uint64 sentAt (const PluginProcessor& p, int index) { return p.sentAt[(size_t)index]; }

    static void parameterChanged (PluginProcessor& p, const juce::String& id, float value)
    {
        p.parameterChanged (id, value);
    }
};
} // namespace YAV

namespace
{
// A long wait limit, so slow or busy machines fail only when a request truly never arrives.
constexpr int generousWaitMs = 3000;

class ParameterChangeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto config = TestSupport::quietUnitConfig();
        unit = std::make_unique<Sim::SimulatedUnit> (config);
        // Every test needs a running unit, so a failed start stops the test here.
        ASSERT_TRUE (unit->start());

        processor = std::make_unique<YAV::PluginProcessor>();
        auto& state = processor->apvts.state;
        state.setProperty (HTTP_PORT, unit->getHttpPort(), nullptr);
        state.setProperty (DEVICE_IP, unit->getAddress(), nullptr);
        // With PLUGIN_INIT cleared the processor sends changes; setting it true starts the
        // take-over phase, in which nothing is sent.
        setTakeOverPhase (false);
    }

    void TearDown() override
    {
        // The processor goes first, while the unit it may still be sending to is running.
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
        // The plain value is converted to the 0–1 form the host uses, and the host is notified as
        // it would be for automation.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** Only the knob requests: other parts of the processor may ask for pages. */
    juce::StringArray knobRequests() const
    {
        juce::StringArray knobs;

        // Only "/knob?" targets are kept; any other page the processor fetches from the unit is
        // ignored.
        for (const auto& target : unit->getRequestLog())
            if (target.startsWith ("/knob?"))
                knobs.add (target);

        return knobs;
    }

    bool waitForKnobRequests (int count)
    {
        // Returns false if fewer than count knob requests have arrived when the wait limit ends.
        return TestSupport::runMessageLoopUntil ([&] { return knobRequests().size() >= count; },
                                                 generousWaitMs);
    }

    float valueOf (const juce::String& id)
    {
        // Reads the value back in plain units so it compares directly with values the tests set.
        return parameter (id).convertFrom0to1 (parameter (id).getValue());
    }

    /** Hands the processor a datagram from its unit with these knob values
        (all others 0) and, optionally, one knob under manual override. */
    void reportFromUnit (const std::map<int, float>& values, int overriddenIndex = -1)
    {
        // Slots are zeroed, so every knob left out of values is reported as 0; indices must lie
        // within 0 to 13.
        std::array<float, 14> knobs{};
        std::array<bool, 14> overrides{};

        for (const auto& [index, value] : values)
            knobs[(size_t)index] = value;

        // The default of −1 means no knob is overridden.
        if (overriddenIndex >= 0)
            overrides[(size_t)overriddenIndex] = true;

        processor->applyDeviceJson (
            Sim::UnitMessages::makeDeviceDataDatagram (knobs.data(), overrides.data(), 14, 0),
            unit->getAddress());
    }

    std::unique_ptr<Sim::SimulatedUnit> unit;
    std::unique_ptr<YAV::PluginProcessor> processor;
};
} // namespace

TEST_F (ParameterChangeTest, AChangeReachesTheBoundUnit)
{
    setParameter ("3", 200.0f);

    ASSERT_TRUE (waitForKnobRequests (1));
    // A whole value is sent without a decimal part, so 200 appears as "/knob?3/200".
    EXPECT_EQ (knobRequests(), juce::StringArray ("/knob?3/200"));
    EXPECT_FLOAT_EQ (unit->getKnob (3), 200.0f);
}

TEST_F (ParameterChangeTest, NothingIsSentDuringTheTakeOverPhase)
{
    setTakeOverPhase (true);
    setParameter ("3", 200.0f);
    setParameter ("10", 1.0f);

    // 150 ms gives the sender time to act, so an empty log shows nothing was sent.
    TestSupport::runMessageLoopFor (150);
    EXPECT_TRUE (knobRequests().isEmpty());
}

TEST_F (ParameterChangeTest, EchoWindowHoldsBackAChangeForFiftyMilliseconds)
{
    // markEcho opens a 50 ms window on index 4; the change 10 ms into it is dropped, not delayed,
    // as the later check shows.
    processor->markEcho (4);
    setParameter ("4", 10.0f);
    TestSupport::runMessageLoopFor (40);
    EXPECT_TRUE (knobRequests().isEmpty());

    processor->markEcho (4);
    // Sleeping 60 ms lets the second window close, so the value 20 goes out and is the only
    // request.
    juce::Thread::sleep (60);
    setParameter ("4", 20.0f);

    ASSERT_TRUE (waitForKnobRequests (1));
    EXPECT_EQ (knobRequests(), juce::StringArray ("/knob?4/20"));
}

TEST_F (ParameterChangeTest, EchoWindowIsPerIndex)
{
    // An echo on index 5 must not hold back index 6.
    processor->markEcho (5);
    setParameter ("6", 66.0f);

    ASSERT_TRUE (waitForKnobRequests (1));
    EXPECT_EQ (knobRequests(), juce::StringArray ("/knob?6/66"));
}

TEST_F (ParameterChangeTest, HostAutomationFromAnotherThreadSendsTheSwitch)
{
    // The parameter is set on a separate thread; the request must still be sent once the message
    // loop runs.
    std::thread host ([this] { setParameter ("12", 1.0f); });
    host.join();

    ASSERT_TRUE (waitForKnobRequests (1));
    EXPECT_EQ (knobRequests(), juce::StringArray ("/knob?12/1"));
}

TEST_F (ParameterChangeTest, PushAllSendsEveryParameterAndStampsIt)
{
    // In the take-over phase the two changes are not sent individually; pushAllParameters sends
    // them anyway.
    setTakeOverPhase (true);
    setParameter ("9", 90.5f);
    setParameter ("0", 1.0f);

    const auto before = juce::Time::getMillisecondCounter();
    processor->pushAllParameters (unit->getAddress());

    // The sender gathers values for a millisecond only, so on a busy machine
    // the push may reach the unit in more than one request: each value once.
    std::map<int, float> sent;
    size_t valuesSent = 0;
    const auto collectSent = [&]
    {
        sent.clear();
        valuesSent = 0;

        for (const auto& request : TestSupport::knobRequestPairs (unit->getRequestLog()))
            for (const auto& [identifier, value] : request)
            {
                sent[identifier.getIntValue()] = value;
                ++valuesSent;
            }

        // The push counts as complete once 13 values have arrived, however many requests carried
        // them.
        return valuesSent >= 13;
    };

    ASSERT_TRUE (TestSupport::runMessageLoopUntil (collectSent, generousWaitMs));
    // Waiting 50 ms more and collecting again catches any value sent twice.
    TestSupport::runMessageLoopFor (50);
    collectSent();
    ASSERT_EQ (valuesSent, 13u) << unit->getRequestLog().joinIntoString (" ");
    ASSERT_EQ (sent.size(), 13u);

    for (const auto& [index, value] : sent)
    {
        auto& p = parameter (juce::String (index));
        EXPECT_FLOAT_EQ (value, p.convertFrom0to1 (p.getValue())) << index;
        // Every pushed index must carry a send stamp taken no earlier than the push began.
        EXPECT_GE (YAV::ParameterChangeTestAccess::sentAt (*processor, index), (juce::uint64)before) << index;
    }

    EXPECT_FLOAT_EQ (sent[0], 1.0f);
    EXPECT_FLOAT_EQ (sent[9], 90.5f);
    // Slot 13 is not among the pushed parameters, so its stamp stays 0.
    EXPECT_EQ (YAV::ParameterChangeTestAccess::sentAt (*processor, 13), 0u);
    EXPECT_FLOAT_EQ (unit->getKnob (9), 90.5f);
}

TEST_F (ParameterChangeTest, RawBypassLeavesTheParameterAlone)
{
    processor->sendBypassRaw (1.0f);

    ASSERT_TRUE (waitForKnobRequests (1));
    EXPECT_EQ (knobRequests(), juce::StringArray ("/knob?0/1"));
    // The raw bypass reaches the unit as index 0, while the host parameter stays at 0.
    EXPECT_EQ (parameter ("0").getValue(), 0.0f);
}

TEST_F (ParameterChangeTest, ChangesFollowTheStatesAddressAndPort)
{
    // A second unit on another loopback address; after the state is pointed at it, requests must
    // go there and none to the first unit.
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

// A value taken from the unit or from another instance stamps an echo; only
// that value's own change may be swallowed by it, and only once.
TEST_F (ParameterChangeTest, OnlyTheEchoItselfIsSwallowed)
{
    const auto ip = unit->getAddress();

    struct Case
    {
        const char* what;
        std::function<void (YAV::PluginProcessor&)> takeValue;
    };

    const Case cases[] = {
        { "the unit reports the value the knob already holds",
          [this] (YAV::PluginProcessor&) {
              reportFromUnit ({ { 5, 0.0f } });
          } },
        { "the unit moves the knob",
          [this] (YAV::PluginProcessor&) {
              reportFromUnit ({ { 5, 30.0f } });
          } },
        { "another instance mirrors the value the knob already holds",
          [ip] (YAV::PluginProcessor& p) { p.applyFromOtherInstance (ip, 5, 0.0f); } },
        { "another instance mirrors a new value",
          [ip] (YAV::PluginProcessor& p) { p.applyFromOtherInstance (ip, 5, 30.0f); } },
    };

    // The framework reports each parameter's first setting even when it
    // changes nothing; that is not what is tested here.
    reportFromUnit ({});

    // Each case resets knob 5 to 0, waits 100 ms for that request, then clears the log, so only
    // what follows the taken value is checked.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setParameter ("5", 0.0f);
        TestSupport::runMessageLoopFor (100);
        unit->clearRequestLog();

        c.takeValue (*processor);
        // 42 differs from the taken value, so an echo stamp from that value must not swallow it.
        setParameter ("5", 42.0f);

        ASSERT_TRUE (waitForKnobRequests (1));
        // A further 50 ms catches any extra request; exactly one "/knob?5/42" must appear.
        TestSupport::runMessageLoopFor (50);
        EXPECT_EQ (knobRequests().joinIntoString (" "), "/knob?5/42");
    }
}

TEST_F (ParameterChangeTest, AnOlderValueFromTheUnitDoesNotUndoAChangeOnItsWay)
{
    // The unit answers HTTP requests after 300 ms, so the change to 100 stays pending while
    // reports arrive.
    unit->setHttpBehaviour (Sim::HttpBehaviour::slow, 300);
    setParameter ("3", 100.0f);

    // The unit's stream still carries its value from before the request.
    reportFromUnit ({ { 3, 0.0f } });
    // A report of the unit's old value 0 while the request is pending must not pull the knob back
    // from 100.
    EXPECT_FLOAT_EQ (valueOf ("3"), 100.0f);

    ASSERT_TRUE (waitForKnobRequests (1));
    reportFromUnit ({ { 3, 0.0f } });
    EXPECT_FLOAT_EQ (valueOf ("3"), 100.0f) << "the request is still being answered";

    unit->setHttpBehaviour (Sim::HttpBehaviour::normal);
    reportFromUnit ({ { 3, 100.0f } });
    // Once the unit reports 100, the value it was sent, its next move to 77 is taken as the unit's
    // own.
    reportFromUnit ({ { 3, 77.0f } });
    EXPECT_FLOAT_EQ (valueOf ("3"), 77.0f) << "once it has the value, the unit's own moves are followed";

    TestSupport::runMessageLoopFor (100);
    // Taking 77 from the unit must not send it back; only the original request exists.
    EXPECT_EQ (knobRequests().size(), 1) << "and not sent back";
}

TEST_F (ParameterChangeTest, AKnobUnderTheUnitsOverrideFollowsItAtOnce)
{
    unit->setHttpBehaviour (Sim::HttpBehaviour::slow, 300);
    setParameter ("3", 100.0f);
    // Marking index 3 as overridden makes the unit's 55 win at once, even with the change to 100
    // still pending.
    reportFromUnit ({ { 3, 55.0f } }, 3);
    EXPECT_FLOAT_EQ (valueOf ("3"), 55.0f);
}

// A host ramp, one step every 20 ms, on the host's own thread; meanwhile the
// unit's data reports, every 10 ms, whatever the unit holds by then, which lags
// behind. The host hears of its own steps and of nothing else.
TEST_F (ParameterChangeTest, ASlowHostRampIsNeverPulledBack)
{
    // The knob is first brought in line with the unit, so the counter below sees only what the
    // ramp causes.
    reportFromUnit ({ { 6, unit->getKnob (6) } });
    // The counter records each report and gesture the processor sends to the host, by index.
    TestSupport::HostReportCounter host (*processor);
    constexpr int steps = 60;
    std::atomic<bool> done{ false };

    std::thread hostThread (
        [&]
        {
            for (int step = 1; step <= steps; ++step)
            {
                // Steps go 100.25, 100.5, … up to 100 + 60 × 0.25 = 115, one every 20 ms.
                setParameter ("6", 100.0f + (float)step * 0.25f);
                juce::Thread::sleep (20);
            }

            done = true;
        });

    // The message thread sends a report of whatever the unit holds about every 10 ms, lagging
    // behind the ramp, until the host thread finishes; the limit is 60 seconds.
    TestSupport::runMessageLoopUntil (
        [&]
        {
            reportFromUnit ({ { 6, unit->getKnob (6) } });
            TestSupport::runMessageLoopFor (10);
            return done.load();
        },
        60000);
    hostThread.join();

    const auto last = 100.0f + (float)steps * 0.25f;
    // Reports continue until the unit has caught up with 115, so any late pull-back would still
    // show.
    ASSERT_TRUE (TestSupport::runMessageLoopUntil (
        [&]
        {
            reportFromUnit ({ { 6, unit->getKnob (6) } });
            return unit->getKnob (6) == last;
        },
        20000));

    EXPECT_FLOAT_EQ (valueOf ("6"), last);
    // Exactly 60 reports means the lagging data caused none of its own; no gestures either.
    EXPECT_EQ (host.reports (6), steps) << "only the host's own steps";
    EXPECT_EQ (host.totalReports(), steps);
    EXPECT_EQ (host.totalGestures(), 0);
}

// A drag in the editor: its gesture, its values, and the unit's lagging data
// in between. The processor neither pulls the knob back nor begins a gesture
// of its own inside the editor's.
TEST_F (ParameterChangeTest, ASlowEditorDragIsNeverPulledBackNorNested)
{
    reportFromUnit ({ { 2, unit->getKnob (2) } });
    TestSupport::HostReportCounter host (*processor);
    auto& knob = parameter ("2");
    constexpr int steps = 40;

    // The editor's drag is wrapped in its own gesture; the processor must not open another inside
    // it.
    knob.beginChangeGesture();

    for (int step = 1; step <= steps; ++step)
    {
        setParameter ("2", 50.0f + (float)step);

        // Two lagging reports per step, about 10 ms apart, stand in for the unit's data stream
        // during the drag.
        for (int period = 0; period < 2; ++period)
        {
            reportFromUnit ({ { 2, unit->getKnob (2) } });
            TestSupport::runMessageLoopFor (10);
        }
    }

    knob.endChangeGesture();

    ASSERT_TRUE (TestSupport::runMessageLoopUntil (
        [&]
        {
            reportFromUnit ({ { 2, unit->getKnob (2) } });
            return unit->getKnob (2) == 50.0f + steps;
        },
        20000));
    // 200 ms more lets any late report or gesture arrive before counting.
    TestSupport::runMessageLoopFor (200);

    EXPECT_FLOAT_EQ (valueOf ("2"), 50.0f + steps);
    // 40 reports, one per step (51 to 90), and a single gesture, the editor's.
    EXPECT_EQ (host.totalReports(), steps);
    EXPECT_EQ (host.totalGestures(), 1) << "the editor's own";
}

// The unit holds knob 4 under its override while the host automates it: the
// plug-in takes the unit's value once per change of it, and leaves each
// automation point alone.
TEST_F (ParameterChangeTest, AnOverriddenKnobUnderAutomationIsReportedOncePerChangeOfTheUnit)
{
    reportFromUnit ({});
    TestSupport::HostReportCounter host (*processor);
    constexpr int points = 30;
    std::atomic<int> pointsSet{ 0 };

    std::thread hostThread (
        [&]
        {
            for (int point = 0; point < points; ++point)
            {
                setParameter ("4", 100.0f + (float)point);
                ++pointsSet;
                juce::Thread::sleep (20);
            }
        });

    TestSupport::runMessageLoopUntil (
        [&]
        {
            // Under override the unit reports 33 until half the points are set, then 44.
            reportFromUnit ({ { 4, pointsSet < points / 2 ? 33.0f : 44.0f } }, 4);
            TestSupport::runMessageLoopFor (10);
            return pointsSet == points;
        },
        60000);
    hostThread.join();

    for (int period = 0; period < 10; ++period)
    {
        // Ten more reports of 44 after the automation ends must add no further report.
        reportFromUnit ({ { 4, 44.0f } }, 4);
        TestSupport::runMessageLoopFor (10);
    }

    // Beyond the 30 automation points, the host hears only the unit's two values, each in a
    // gesture of its own.
    EXPECT_EQ (host.reports (4) - points, 2) << "33, then 44";
    EXPECT_EQ (host.gestures (4), 2);
    // No index other than 4 was reported to the host.
    EXPECT_EQ (host.totalReports(), host.reports (4));

    // Once the unit lets go, its value is the knob's.
    reportFromUnit ({ { 4, 44.0f } });
    EXPECT_FLOAT_EQ (valueOf ("4"), 44.0f);
}

// Hosts automate on their audio thread: up to the hand-over to the sender,
// parameterChanged there must not allocate, lock or wait.
TEST_F (ParameterChangeTest, AChangeOnARealtimeThreadNeitherAllocatesNorLocks)
{
    // The counters are live: a lock and an allocation on this thread count.
    {
        // This block shows the counters really count, so zero counts below mean something.
        AllocationCounter allocations;
        LockCounter locks;
        juce::CriticalSection section;
        section.enter();
        section.exit();
        auto owned = std::make_unique<int> (1);
        EXPECT_GT (allocations.getCount(), 0);

        // Lock counting is not available everywhere; where it is not, only allocations are
        // checked.
        if (LockCounter::isAvailable())
        {
            EXPECT_GT (locks.getCount(), 0);
        }
    }

    // Indices 1 and 7 get values cycling through 0 to 255; 0 and 12 alternate between 0 and 1 like
    // switches.
    const juce::String ids[] = { "0", "1", "7", "12" };
    const auto counts = TestSupport::countOnAudioThread (
        [&]
        {
            // 2000 steps over 4 indices make 8000 calls on the audio thread.
            for (int step = 1; step <= 2000; ++step)
                for (const auto& id : ids)
                    YAV::ParameterChangeTestAccess::parameterChanged (
                        *processor, id, id == "1" || id == "7" ? (float)(step % 256) : (float)(step % 2));
        });

    TestSupport::expectNeitherAllocatesNorLocks (counts);

    // The last value of each reaches the unit.
    EXPECT_TRUE (TestSupport::runMessageLoopUntil (
        [&]
        {
            // The last values are 2000 % 256 = 208 for indices 1 and 7 and 2000 % 2 = 0 for 0 and
            // 12; since 0 may already be knob 12's value, a "12/" request must also appear.
            return unit->getKnob (1) == (float)(2000 % 256) && unit->getKnob (7) == (float)(2000 % 256) &&
                   unit->getKnob (0) == 0.0f && unit->getKnob (12) == 0.0f &&
                   knobRequests().joinIntoString (" ").contains ("12/");
        },
        generousWaitMs));
}

// The millisecond counter wraps after 49.7 days of uptime; stamps taken just
// before the wrap must still compare right just after it.
TEST (MillisecondStamps, SurviveTheCountersWrap)
{
    using namespace YAV::MillisecondStamps;
    constexpr juce::uint32 lastTick = 0xffffffffu;

    struct Case
    {
        juce::uint32 stamp, now, elapsedMs;
    };

    // Each case gives a stamp, a later counter value and the expected gap; from lastTick − 99 to
    // 100 is 99 ticks to lastTick, 1 to wrap to 0 and 100 more, 200 in all.
    const Case elapsedCases[] = {
        { 1000, 3000, 2000 },
        { lastTick - 99, 100, 200 },
        { lastTick, 0, 1 },
        { 5, 5, 0 },
    };

    for (const auto& c : elapsedCases)
        EXPECT_EQ (elapsed (c.stamp, c.now), c.elapsedMs) << c.stamp << " -> " << c.now;

    // lastTick − 10 + 50 wraps in 32 bits to 39, so the deadline lies just after the wrap.
    const juce::uint64 deadlineAfterWrap = makeStamp (lastTick - 10 + 50);
    EXPECT_TRUE (isBefore (lastTick - 10, deadlineAfterWrap));
    EXPECT_TRUE (isBefore (30, deadlineAfterWrap));
    // 39 is the deadline itself, which is not before it.
    EXPECT_FALSE (isBefore (39, deadlineAfterWrap));
    EXPECT_FALSE (isBefore (1000, deadlineAfterWrap)) << "a window does not stay open for 49.7 days";
    // A time 10 ms after the deadline is not before it, with no wrap involved.
    EXPECT_FALSE (isBefore (lastTick - 10, lastTick - 20));
    EXPECT_NE (makeStamp (0), 0u) << "0 means no stamp";
}
