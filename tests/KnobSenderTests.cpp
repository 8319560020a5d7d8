#include <gtest/gtest.h>

#include "SimulatedUnit.h"
#include "core/KnobBatchProcessor.h"
#include "support/MessageLoop.h"
#include "support/SimulatedUnits.h"

#include <memory>

namespace
{
// This is only an upper bound: waits return as soon as their condition holds, so passing tests
// take much less.
constexpr int generousWaitMs = 3000;

std::unique_ptr<Sim::SimulatedUnit> startUnit (const juce::String& address)
{
    auto config = TestSupport::quietUnitConfig (address);

    auto unit = std::make_unique<Sim::SimulatedUnit> (config);
    // A unit that fails to start gives nullptr, which the callers' ASSERT_NE turns into a failed
    // test.
    return unit->start() ? std::move (unit) : nullptr;
}

bool waitForLog (const Sim::SimulatedUnit& unit, int count)
{
    // Uses >= rather than ==, so requests beyond the count do not make the wait itself fail; the
    // exact log is checked afterwards.
    return TestSupport::runMessageLoopUntil ([&] { return unit.getRequestLog().size() >= count; },
                                             generousWaitMs);
}

class KnobSenderTest : public ::testing::Test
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

    std::unique_ptr<Sim::SimulatedUnit> unit;
    KnobBatchProcessor sender;
};
} // namespace

TEST_F (KnobSenderTest, NothingPendingSendsNothing)
{
    TestSupport::runMessageLoopFor (100);
    EXPECT_TRUE (unit->getRequestLog().isEmpty());
}

// The four values are given back to back, so the expected log holds one request: "1" ends at 127,
// "10" at 1, and the earlier 10 and 0 never reach the unit.
TEST_F (KnobSenderTest, OnePeriodBecomesOneRequestWithTheNewestValuePerIdentifier)
{
    setKnob ("1", 10.0f);
    setKnob ("10", 0.0f);
    setKnob ("1", 127.0f);
    setKnob ("10", 1.0f);

    ASSERT_TRUE (waitForLog (*unit, 1));
    // The extra 50 ms gives any second request time to appear in the log before the equality
    // check.
    TestSupport::runMessageLoopFor (50);

    EXPECT_EQ (unit->getRequestLog(), juce::StringArray ("/knob?1/127/10/1"));
    EXPECT_FLOAT_EQ (unit->getKnob (1), 127.0f);
    EXPECT_FLOAT_EQ (unit->getKnob (10), 1.0f);
}

TEST_F (KnobSenderTest, LaterValuesGoInALaterRequest)
{
    setKnob ("2", 5.0f);
    ASSERT_TRUE (waitForLog (*unit, 1));

    setKnob ("2", 6.0f);
    ASSERT_TRUE (waitForLog (*unit, 2));

    EXPECT_EQ (unit->getRequestLog(), juce::StringArray ("/knob?2/5", "/knob?2/6"));
}

// The expected texts drop a trailing ".0" (64 becomes "64"), and 200.123456 arrives as "200.123".
TEST_F (KnobSenderTest, ValueTexts)
{
    const struct
    {
        const char* id;
        float value;
        const char* text;
    } cases[] = { { "1", 127.5f, "127.5" }, { "2", 64.0f, "64" },       { "3", 1.0f, "1" },
                  { "5", 0.0f, "0" },       { "6", 127.53f, "127.53" }, { "7", 200.123456f, "200.123" } };

    for (const auto& c : cases)
        setKnob (c.id, c.value);

    ASSERT_TRUE (waitForLog (*unit, 1));
    // The query after "?" splits on "/" into id, value, id, value, so a value is the token after
    // its id.
    const auto query = unit->getRequestLog()[0].fromFirstOccurrenceOf ("?", false, false);
    const auto parts = juce::StringArray::fromTokens (query, "/", {});

    for (const auto& c : cases)
    {
        const auto at = parts.indexOf (c.id);
        ASSERT_GE (at, 0) << c.id;
        EXPECT_EQ (parts[at + 1], c.text) << c.id;
    }
}

// The expected order is neither the order given nor numeric order: 10, 11 and 12 sit between the
// single digits.
TEST_F (KnobSenderTest, PairsFollowTheFrameworkHashMapOrder)
{
    for (int i = 0; i <= 12; ++i)
        setKnob (juce::String (i), (float)i);

    ASSERT_TRUE (waitForLog (*unit, 1));
    EXPECT_EQ (unit->getRequestLog()[0], "/knob?0/0/1/1/2/2/3/3/10/10/4/4/11/11/5/5/12/12/6/6/7/7/8/8/9/9");
}

// The value for the other unit is given first, yet both values go to the unit named last and the
// other unit gets nothing.
TEST_F (KnobSenderTest, APeriodGoesToTheAddressGivenLast)
{
    auto other = startUnit ("127.0.0.3");
    ASSERT_NE (other, nullptr);

    sender.setKnob ("4", 40.0f, other->getAddress(), other->getHttpPort());
    setKnob ("5", 50.0f);

    ASSERT_TRUE (waitForLog (*unit, 1));
    TestSupport::runMessageLoopFor (50);

    EXPECT_EQ (unit->getRequestLog(), juce::StringArray ("/knob?4/40/5/50"));
    EXPECT_TRUE (other->getRequestLog().isEmpty());
}

TEST_F (KnobSenderTest, AnEmptyAddressFailsQuietly)
{
    sender.setKnob ("1", 1.0f, {}, unit->getHttpPort());
    TestSupport::runMessageLoopFor (100);

    setKnob ("1", 2.0f);
    ASSERT_TRUE (waitForLog (*unit, 1));
    EXPECT_EQ (unit->getRequestLog(), juce::StringArray ("/knob?1/2"));
}

// The pool has four threads: if a request to a unit that does not answer were
// not cut off at the connection time-out, a handful of batches would occupy
// every thread and the next batches would wait for seconds.
TEST_F (KnobSenderTest, AUnitThatDoesNotAnswerCostsEachRequestOnlyTheTimeOut)
{
    auto silent = startUnit ("127.0.0.3");
    ASSERT_NE (silent, nullptr);
    silent->setHttpBehaviour (Sim::HttpBehaviour::silent);

    const auto start = juce::Time::getMillisecondCounter();
    // The URL is called directly and must return within one second, although the silent unit never
    // answers.
    KnobBatchProcessor::sendKnobRequest ("http://127.0.0.3:" + juce::String (silent->getHttpPort()) +
                                         "/knob?1/1");
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 1000u);

    for (int batch = 0; batch < 8; ++batch)
    {
        sender.setKnob ("1", (float)batch, silent->getAddress(), silent->getHttpPort());
        // batch + 2 because the direct request above is already the first entry in the silent
        // unit's log.
        ASSERT_TRUE (waitForLog (*silent, batch + 2));
    }

    // With eight requests hanging at the silent unit, a value for the answering unit must still
    // arrive within generousWaitMs.
    setKnob ("9", 99.0f);
    ASSERT_TRUE (waitForLog (*unit, 1));
    EXPECT_EQ (unit->getRequestLog(), juce::StringArray ("/knob?9/99"));
}

TEST_F (KnobSenderTest, ARefusingAddressDoesNotHoldUpLaterBatches)
{
    const auto closedPort = unit->getHttpPort();
    unit->stop();

    for (int batch = 0; batch < 8; ++batch)
    {
        sender.setKnob ("1", (float)batch, "127.0.0.2", closedPort);
        TestSupport::runMessageLoopFor (10);
    }

    ASSERT_TRUE (unit->restartAt ("127.0.0.2"));
    setKnob ("3", 33.0f);

    // A batch refused just before the restart may still land after it; what
    // matters is that the new value arrives.
    EXPECT_TRUE (TestSupport::runMessageLoopUntil (
        [&] { return unit->getRequestLog().contains ("/knob?3/33"); }, 3000));
}

// The value is given and the sender destroyed at once; 100 ms later the log is still empty, so
// destruction drops pending values rather than sending them.
TEST (KnobSenderLifetime, PendingValuesAreDroppedAtDestruction)
{
    auto unit = startUnit ("127.0.0.2");
    ASSERT_NE (unit, nullptr);

    {
        KnobBatchProcessor sender;
        sender.setKnob ("1", 1.0f, unit->getAddress(), unit->getHttpPort());
    }

    TestSupport::runMessageLoopFor (100);
    EXPECT_TRUE (unit->getRequestLog().isEmpty());
}

TEST (KnobSenderLifetime, DestructionWhileRequestsHangEndsCleanly)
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

        // The last value is given just before destruction and is never logged, while destruction
        // itself must return even with requests hanging.
        sender.setKnob ("2", 100.0f, silent->getAddress(), silent->getHttpPort());
    }

    TestSupport::runMessageLoopFor (100);
    EXPECT_FALSE (silent->getRequestLog().contains ("/knob?2/100"));
}
