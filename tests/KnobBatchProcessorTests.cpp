#include <gtest/gtest.h>

#include "SimulatedUnit.h"
#include "core/KnobBatchProcessor.h"
#include "support/MessageLoop.h"
#include "support/SimulatedUnits.h"

#include <atomic>
#include <memory>

namespace
{
constexpr int generousWaitMs = 20000;

// Long enough that every value a test gives while the first request waits for
// its answer is given before that answer comes, on however loaded a machine.
constexpr int heldAnswerMs = 1500;

std::unique_ptr<Sim::SimulatedUnit> startUnit (const juce::String& address)
{
    auto config = TestSupport::quietUnitConfig (address);

    auto unit = std::make_unique<Sim::SimulatedUnit> (config);
    return unit->start() ? std::move (unit) : nullptr;
}

bool waitForLog (const Sim::SimulatedUnit& unit, int count)
{
    return TestSupport::runMessageLoopUntil ([&] { return unit.getRequestLog().size() >= count; },
                                             generousWaitMs);
}

bool waitForKnob (const Sim::SimulatedUnit& unit, int index, float value)
{
    return TestSupport::runMessageLoopUntil ([&] { return unit.getKnob (index) == value; }, generousWaitMs);
}

class KnobBatchProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        unit = startUnit ("127.0.0.2");
        ASSERT_NE (unit, nullptr);
    }

    void setKnob (const juce::String& id, float value)
    {
        sender.setKnob (id, value, unit->getAddress(), unit->getHttpPort());
    }

    /** Puts a request under way whose answer is held back, so that the values
        given next all wait for one request. */
    void holdTheSender()
    {
        unit->setReplyDelay (heldAnswerMs, heldAnswerMs);
        setKnob ("13", 1.0f);
        ASSERT_TRUE (waitForLog (*unit, 1));
        unit->setReplyDelay (0, 0);
    }

    std::unique_ptr<Sim::SimulatedUnit> unit;
    KnobBatchProcessor sender;
};
} // namespace

TEST_F (KnobBatchProcessorTest, NothingPendingSendsNothing)
{
    TestSupport::runMessageLoopFor (100);
    EXPECT_TRUE (unit->getRequestLog().isEmpty());
}

TEST_F (KnobBatchProcessorTest, ValuesWaitingForOneRequestMergeNewestPerIdentifier)
{
    holdTheSender();

    setKnob ("1", 10.0f);
    setKnob ("10", 0.0f);
    setKnob ("1", 127.0f);
    setKnob ("10", 1.0f);

    ASSERT_TRUE (waitForLog (*unit, 2));
    TestSupport::runMessageLoopFor (50);

    EXPECT_EQ (unit->getRequestLog(), juce::StringArray ("/knob?13/1", "/knob?1/127/10/1"));
    EXPECT_FLOAT_EQ (unit->getKnob (1), 127.0f);
    EXPECT_FLOAT_EQ (unit->getKnob (10), 1.0f);
}

TEST_F (KnobBatchProcessorTest, LaterValuesGoInALaterRequest)
{
    setKnob ("2", 5.0f);
    ASSERT_TRUE (waitForLog (*unit, 1));

    setKnob ("2", 6.0f);
    ASSERT_TRUE (waitForLog (*unit, 2));

    EXPECT_EQ (unit->getRequestLog(), juce::StringArray ("/knob?2/5", "/knob?2/6"));
}

TEST_F (KnobBatchProcessorTest, ValueTexts)
{
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] = { { "1", 127.5f, "127.5" }, { "2", 64.0f, "64" },       { "3", 1.0f, "1" },
                  { "5", 0.0f, "0" },       { "6", 127.53f, "127.53" }, { "7", 200.123456f, "200.123" } };

    holdTheSender();

    for (const auto& c : cases)
        setKnob (c.id, c.value);

    ASSERT_TRUE (waitForLog (*unit, 2));
    const auto query = unit->getRequestLog()[1].fromFirstOccurrenceOf ("?", false, false);
    const auto parts = juce::StringArray::fromTokens (query, "/", {});

    for (const auto& c : cases)
    {
        const auto at = parts.indexOf (c.id);
        ASSERT_GE (at, 0) << c.id;
        EXPECT_EQ (parts[at + 1], c.text) << c.id;
    }
}

TEST_F (KnobBatchProcessorTest, PairsFollowTheFrameworkHashMapOrder)
{
    holdTheSender();

    for (int i = 0; i <= 12; ++i)
        setKnob (juce::String (i), (float)i);

    ASSERT_TRUE (waitForLog (*unit, 2));
    EXPECT_EQ (unit->getRequestLog()[1], "/knob?0/0/1/1/2/2/3/3/10/10/4/4/11/11/5/5/12/12/6/6/7/7/8/8/9/9");
}

// A value given for another unit drops those still waiting for the unit
// before: each unit receives only the values meant for it.
TEST_F (KnobBatchProcessorTest, WaitingValuesGoOnlyToTheUnitTheyWereGivenFor)
{
    auto other = startUnit ("127.0.0.3");
    ASSERT_NE (other, nullptr);

    holdTheSender();
    sender.setKnob ("4", 40.0f, other->getAddress(), other->getHttpPort());
    setKnob ("5", 50.0f);

    ASSERT_TRUE (waitForLog (*unit, 2));
    TestSupport::runMessageLoopFor (50);

    EXPECT_EQ (unit->getRequestLog(), juce::StringArray ("/knob?13/1", "/knob?5/50"));
    EXPECT_TRUE (other->getRequestLog().isEmpty());
}

// Without an address there is no unit to deliver to, now or later: the value
// is not kept for a unit bound afterwards.
TEST_F (KnobBatchProcessorTest, AnEmptyAddressFailsQuietly)
{
    sender.setKnob ("1", 1.0f, {}, unit->getHttpPort());
    sender.setKnob ("3", 3.0f, {}, unit->getHttpPort());
    TestSupport::runMessageLoopFor (100);

    setKnob ("1", 2.0f);
    ASSERT_TRUE (waitForLog (*unit, 1));
    TestSupport::runMessageLoopFor (100);
    EXPECT_EQ (unit->getRequestLog(), juce::StringArray ("/knob?1/2"));
}

TEST_F (KnobBatchProcessorTest, ValuesHandedOverWakeTheSender)
{
    std::atomic<bool> handedOver{ false };
    sender.setValueSource (
        [&]
        {
            if (handedOver.exchange (false))
                setKnob ("8", 88.0f);
        });

    TestSupport::runMessageLoopFor (50);
    handedOver = true;
    sender.valuesHandedOver();

    EXPECT_TRUE (waitForKnob (*unit, 8, 88.0f));
    sender.setValueSource ({});
}

// With nothing to send, the thread sleeps instead of polling: its value
// source, which it calls whenever it wakes, is left alone.
TEST_F (KnobBatchProcessorTest, AnIdleSenderSleeps)
{
    std::atomic<int> wakes{ 0 };
    sender.setValueSource ([&] { ++wakes; });
    TestSupport::runMessageLoopFor (50);
    const auto settled = wakes.load();

    TestSupport::runMessageLoopFor (500);
    EXPECT_EQ (wakes, settled);

    setKnob ("4", 4.0f);
    EXPECT_TRUE (waitForKnob (*unit, 4, 4.0f));
    EXPECT_GT (wakes, settled);
    sender.setValueSource ({});
}

// However slowly the unit answers, every control's last value lands; the
// requests reach the unit in the order the values were given, and a value is
// left out only where a newer one of its control replaced it.
TEST_F (KnobBatchProcessorTest, ASlowUnitGetsEveryLastValueInOrder)
{
    const struct
    {
        int minMs, maxMs;
    } delays[] = { { 0, 0 }, { 150, 400 } };

    for (const auto& delay : delays)
    {
        SCOPED_TRACE (juce::String (delay.minMs) + "-" + juce::String (delay.maxMs) + " ms");
        unit->setReplyDelay (delay.minMs, delay.maxMs);
        unit->clearRequestLog();

        constexpr int numValues = 60;

        for (int step = 1; step <= numValues; ++step)
        {
            setKnob ("1", (float)step);

            if (step % 3 == 0)
                setKnob ("2", (float)step);

            TestSupport::runMessageLoopFor (20);
        }

        ASSERT_TRUE (waitForKnob (*unit, 1, (float)numValues));
        ASSERT_TRUE (waitForKnob (*unit, 2, (float)numValues));

        std::map<juce::String, float> previous{ { "1", 0.0f }, { "2", 0.0f } };

        for (const auto& pairs : TestSupport::knobRequestPairs (unit->getRequestLog()))
            for (const auto& [id, value] : pairs)
            {
                EXPECT_GT (value, previous[id]) << "control " << id << " went back";
                previous[id] = value;
            }

        EXPECT_EQ (previous["1"], (float)numValues);
        EXPECT_EQ (previous["2"], (float)numValues);
    }
}

// A request the unit drops (it closes without taking it, or it is away) is
// made again with the values no newer one has replaced, also values of
// controls that were not touched again.
TEST_F (KnobBatchProcessorTest, UndeliveredValuesAreSentAgainUnlessSuperseded)
{
    unit->setHttpBehaviour (Sim::HttpBehaviour::closeAtOnce);
    setKnob ("1", 10.0f);
    setKnob ("2", 20.0f);
    TestSupport::runMessageLoopFor (300);
    ASSERT_TRUE (unit->getRequestLog().isEmpty());

    setKnob ("1", 11.0f);
    unit->setHttpBehaviour (Sim::HttpBehaviour::normal);

    EXPECT_TRUE (waitForKnob (*unit, 1, 11.0f));
    EXPECT_TRUE (waitForKnob (*unit, 2, 20.0f));
    EXPECT_FALSE (unit->getRequestLog().joinIntoString (" ").contains ("1/10"))
        << "a superseded value is not sent again";
}

TEST_F (KnobBatchProcessorTest, AUnitThatWasAwayGetsTheValuesGivenMeanwhile)
{
    const auto address = unit->getAddress();
    const auto port = unit->getHttpPort();
    unit->stop();

    for (int step = 1; step <= 10; ++step)
    {
        sender.setKnob ("1", (float)step, address, port);
        sender.setKnob ("2", (float)(100 + step), address, port);
        TestSupport::runMessageLoopFor (20);
    }

    sender.setKnob ("3", 33.0f, address, port);
    TestSupport::runMessageLoopFor (300);
    ASSERT_TRUE (unit->restartAt (address));

    EXPECT_TRUE (waitForKnob (*unit, 1, 10.0f));
    EXPECT_TRUE (waitForKnob (*unit, 2, 110.0f));
    EXPECT_TRUE (waitForKnob (*unit, 3, 33.0f));
}

// Values belong to the unit they were given for. Unit A stops answering with
// a value of knob 3 waiting (the unit refuses) or in a request under way (it
// accepts and stays silent); the link moves to unit B, or to A again after
// its own values were taken over. The next value goes alone: the value meant
// before the move never reaches a unit, however the request for it ends.
TEST_F (KnobBatchProcessorTest, AChangeOfUnitDropsTheValuesMeantForTheOneBefore)
{
    struct Case
    {
        const char* name;
        Sim::HttpBehaviour firstUnit; // silent, or normal for a unit that has gone
        bool backToTheSameUnit;
    };

    const Case cases[] = {
        { "refusing A, then B", Sim::HttpBehaviour::normal, false },
        { "silent A, then B", Sim::HttpBehaviour::silent, false },
        { "refusing A, then A again", Sim::HttpBehaviour::normal, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto first = startUnit ("127.0.0.4");
        ASSERT_NE (first, nullptr);
        unit->clearRequestLog();
        unit->setKnob (3, 40.0f);
        first->setKnob (3, 40.0f);
        KnobBatchProcessor ownSender;

        const auto silent = c.firstUnit == Sim::HttpBehaviour::silent;
        first->setHttpBehaviour (c.firstUnit);

        if (!silent)
            first->stop();

        ownSender.setKnob ("3", 200.0f, first->getAddress(), first->getHttpPort());

        if (silent)
            ASSERT_TRUE (waitForLog (*first, 1));
        else
            TestSupport::runMessageLoopFor (200);

        auto& next = c.backToTheSameUnit ? *first : *unit;

        if (c.backToTheSameUnit)
        {
            ownSender.unitChanged();
            first->clearRequestLog();
            ASSERT_TRUE (first->restartAt ("127.0.0.4"));
        }

        ownSender.setKnob ("5", 10.0f, next.getAddress(), next.getHttpPort());
        ASSERT_TRUE (waitForKnob (next, 5, 10.0f));

        // Past the silent request's time-out and a few retries.
        TestSupport::runMessageLoopFor (silent ? KnobBatchProcessor::answerTimeoutMs + 1500 : 1500);
        EXPECT_EQ (next.getKnob (3), 40.0f);
        EXPECT_FALSE (next.getRequestLog().joinIntoString (" ").contains ("3/200"))
            << next.getRequestLog().joinIntoString (" ");
        EXPECT_TRUE (ownSender.valuesUnderWay ("3").isEmpty());
    }
}

TEST (KnobBatchProcessorLifetime, DestructionWithValuesWaitingEndsCleanly)
{
    auto unit = startUnit ("127.0.0.2");
    ASSERT_NE (unit, nullptr);
    unit->setReplyDelay (heldAnswerMs, heldAnswerMs);

    {
        KnobBatchProcessor sender;
        sender.setKnob ("1", 1.0f, unit->getAddress(), unit->getHttpPort());
        ASSERT_TRUE (waitForLog (*unit, 1));
        sender.setKnob ("1", 2.0f, unit->getAddress(), unit->getHttpPort());
    }

    TestSupport::runMessageLoopFor (100);
    EXPECT_EQ (unit->getRequestLog(), juce::StringArray ("/knob?1/1"));
}

TEST (KnobBatchProcessorLifetime, DestructionWhileRequestsHangEndsCleanly)
{
    auto silent = startUnit ("127.0.0.3");
    ASSERT_NE (silent, nullptr);
    silent->setHttpBehaviour (Sim::HttpBehaviour::silent);

    {
        KnobBatchProcessor sender;

        for (int batch = 0; batch < 6; ++batch)
        {
            sender.setKnob ("2", (float)batch, silent->getAddress(), silent->getHttpPort());
            TestSupport::runMessageLoopFor (6);
        }

        sender.setKnob ("2", 100.0f, silent->getAddress(), silent->getHttpPort());
    }

    TestSupport::runMessageLoopFor (100);
    EXPECT_FALSE (silent->getRequestLog().contains ("/knob?2/100"));
}
