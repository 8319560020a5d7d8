#include <gtest/gtest.h>

#include "core/EchoControl.h"

#include <thread>
#include <vector>

using YAV::EchoControl;
using Kind = EchoControl::Action::Kind;

namespace
{
constexpr int knob = 3;
constexpr bool notHeld = false;
constexpr bool held = true;
constexpr bool underWay = true;

/** An EchoControl whose unit has reported 10 for the knob, at time 1000, and
    the knob's value as the processor would hold it. */
class EchoControlTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (report (10.0f)); }

    void send (float value)
    {
        echo.noteSent (knob, value, now);
        parameterValue = value;
    }

    bool report (float value, bool overridden = false, bool isHeld = notHeld, bool isUnderWay = false)
    {
        ++datagrams;
        const auto taken = echo.takeReport (knob, value, overridden, isHeld, { isUnderWay, isUnderWay }, now);

        if (taken)
            parameterValue = value;

        return taken;
    }

    EchoControl::Action reviewAfter (juce::uint32 milliseconds, bool isHeld = notHeld,
                                     bool isUnderWay = false)
    {
        now += milliseconds;
        const auto action =
            echo.review (knob, parameterValue, isHeld, { isUnderWay, isUnderWay }, datagrams, now);

        if (action.kind == Kind::follow)
            parameterValue = action.value;

        return action;
    }

    EchoControl echo;
    juce::uint32 now = 1000;
    juce::uint32 datagrams = 0;
    float parameterValue = 0.0f;
};
} // namespace

TEST_F (EchoControlTest, AReportIsTakenOncePerChangeOfTheUnitsValue)
{
    EXPECT_FALSE (report (10.0f)) << "unchanged";
    EXPECT_TRUE (report (20.0f));
    EXPECT_FALSE (report (20.0f));
    EXPECT_FALSE (report (20.4f)) << "the same whole position on the unit";
    EXPECT_TRUE (report (21.0f));
    EXPECT_EQ (reviewAfter (50).kind, Kind::none) << "the review does not take it again";

    echo.reset();
    EXPECT_TRUE (report (21.0f)) << "after a reset the first report is taken whole";
}

TEST_F (EchoControlTest, AValueSentAgainAfterAnotherWaitsForTheOneBetween)
{
    send (20.0f);
    EXPECT_FALSE (report (20.0f));

    // 10 and then 20 again, the 10 still on its way: the unit's 20 may be the
    // older one, and its 10 is no change of its own.
    send (10.0f);
    send (20.0f);
    EXPECT_FALSE (report (20.0f, false, notHeld, underWay));
    EXPECT_FALSE (report (10.0f, false, notHeld, underWay));
    EXPECT_FALSE (report (20.0f));
    EXPECT_FLOAT_EQ (parameterValue, 20.0f);

    // Once everything has landed, the unit's own change is taken again.
    EXPECT_TRUE (report (30.0f));
}

TEST_F (EchoControlTest, ReportsOlderThanTheLastSentValueAreNeverTaken)
{
    // A slow host ramp: the unit's data lags one or more steps behind.
    for (int step = 1; step <= 40; ++step)
    {
        send (10.0f + (float)step);
        now += 20;
        EXPECT_FALSE (report (10.0f + (float)(step - 1))) << "step " << step;
        EXPECT_FALSE (report (10.0f + (float)step)) << "the echo of the send itself";
    }

    // Caught up: the unit's next own move is followed.
    EXPECT_TRUE (report (99.0f));
}

TEST_F (EchoControlTest, AStaleValueIsNotTakenWhenTheAwaitExpires)
{
    send (50.0f);
    EXPECT_FALSE (report (10.0f));

    // Unanswered: sent once more, never followed back to 10 meanwhile.
    const auto again = reviewAfter (EchoControl::awaitMs);
    EXPECT_EQ (again.kind, Kind::resend);
    EXPECT_FLOAT_EQ (again.value, 50.0f);
    EXPECT_FALSE (report (10.0f, false, notHeld, underWay));
    EXPECT_EQ (reviewAfter (100, notHeld, underWay).kind, Kind::none);

    // The unit takes it at last.
    EXPECT_FALSE (report (50.0f));
    EXPECT_EQ (reviewAfter (EchoControl::awaitMs).kind, Kind::none);
    EXPECT_TRUE (report (60.0f));
}

TEST_F (EchoControlTest, AValueTheUnitRefusesTwiceGivesWayToTheUnitsOwn)
{
    send (50.0f);
    EXPECT_FALSE (report (10.0f));
    EXPECT_EQ (reviewAfter (EchoControl::awaitMs).kind, Kind::resend);
    EXPECT_FALSE (report (10.0f));

    const auto giveUp = reviewAfter (EchoControl::awaitMs);
    EXPECT_EQ (giveUp.kind, Kind::follow);
    EXPECT_FLOAT_EQ (giveUp.value, 10.0f);
    EXPECT_EQ (reviewAfter (EchoControl::awaitMs).kind, Kind::none);
}

TEST_F (EchoControlTest, AKnobUnderOverrideFollowsEachChangeOfTheUnitOnly)
{
    EXPECT_TRUE (report (33.0f, true));

    // Host automation meanwhile: sent, refused by the unit, never pulled back.
    for (int point = 0; point < 10; ++point)
    {
        send (100.0f + (float)point);
        EXPECT_FALSE (report (33.0f, true)) << "point " << point;
        EXPECT_EQ (reviewAfter (50).kind, Kind::none) << "point " << point;
    }

    EXPECT_TRUE (report (44.0f, true)) << "the unit's own change";
    send (120.0f);
    EXPECT_FALSE (report (44.0f, true));

    // Letting go of the knob: the unit's value is the one that counts.
    EXPECT_TRUE (report (44.0f, false));
    EXPECT_EQ (reviewAfter (2 * EchoControl::awaitMs).kind, Kind::none);
}

TEST_F (EchoControlTest, AChangeHeldBackIsTakenOnceTheHoldEndsUnlessSomethingWasSentSince)
{
    EXPECT_FALSE (report (20.0f, false, held));
    EXPECT_EQ (reviewAfter (50, held).kind, Kind::none);

    const auto after = reviewAfter (50);
    EXPECT_EQ (after.kind, Kind::follow);
    EXPECT_FLOAT_EQ (after.value, 20.0f);
    EXPECT_EQ (reviewAfter (50).kind, Kind::none) << "taken once";

    EXPECT_FALSE (report (30.0f, false, held));
    EXPECT_TRUE (report (30.0f)) << "reported again once the hold has ended";

    EXPECT_FALSE (report (40.0f, false, held));
    send (77.0f);
    EXPECT_EQ (reviewAfter (50).kind, Kind::none) << "the editor's newer value supersedes it";
}

TEST_F (EchoControlTest, SendsFromSeveralThreadsKeepTheLastOneAwaited)
{
    std::vector<std::thread> hosts;

    for (int thread = 0; thread < 4; ++thread)
        hosts.emplace_back (
            [this, thread]
            {
                for (int step = 0; step < 1000; ++step)
                    echo.noteSent (knob, (float)(thread * 1000 + step) / 100.0f, now);
            });

    for (auto& host : hosts)
        host.join();

    send (123.0f);
    EXPECT_FALSE (report (5.0f));
    EXPECT_FALSE (report (123.0f));
    EXPECT_TRUE (report (124.0f));
}

TEST_F (EchoControlTest, APlugInLeftApartFromTheUnitsSteadyDataSendsItsValueAgain)
{
    // A change that never reached the unit, with nothing awaited any more.
    parameterValue = 80.0f;
    EXPECT_EQ (reviewAfter (EchoControl::awaitMs - 10).kind, Kind::none) << "the data may still move";
    EXPECT_EQ (reviewAfter (100, held).kind, Kind::none) << "not while held";

    const auto again = reviewAfter (0);
    EXPECT_EQ (again.kind, Kind::resend);
    EXPECT_FLOAT_EQ (again.value, 80.0f);

    EXPECT_FALSE (report (80.0f)) << "its echo";
    EXPECT_EQ (reviewAfter (2 * EchoControl::awaitMs).kind, Kind::none);
}

TEST_F (EchoControlTest, AChangeToAnotherValueRightAfterOneSendIsTheUnitsOwn)
{
    send (50.0f);
    EXPECT_FALSE (report (10.0f)) << "unchanged: the request has not landed";
    EXPECT_TRUE (report (70.0f)) << "neither the old value nor the one sent";
    EXPECT_EQ (reviewAfter (2 * EchoControl::awaitMs).kind, Kind::none) << "nothing sent again";

    // After several sends a changed report may be any of them on its way.
    send (80.0f);
    send (90.0f);
    EXPECT_FALSE (report (80.0f));
}

TEST_F (EchoControlTest, SentAndReportedValuesCompareAtTheUnitsWholePositions)
{
    struct Case
    {
        float sent, reported;
        bool isEcho;
    };

    // The unit keeps the nearest whole position of what it is sent.
    for (const auto& c :
         { Case{ 100.6f, 101.0f, true }, Case{ 50.4f, 50.0f, true }, Case{ 100.5f, 101.0f, true },
           Case{ 100.6f, 100.0f, false }, Case{ 1.0f, 0.0f, false } })
    {
        SCOPED_TRACE ("sent " + juce::String (c.sent) + ", reported " + juce::String (c.reported));
        // Not an echo: the unit's value from before, unchanged.
        echo.reset();
        ASSERT_TRUE (report (c.isEcho ? 30.0f : c.reported));
        send (c.sent);
        EXPECT_FALSE (report (c.reported));
        EXPECT_EQ (echo.awaitedValue (knob).has_value(), !c.isEcho) << "the wait ends only on its echo";
        EXPECT_EQ (reviewAfter (2 * EchoControl::awaitMs, notHeld, underWay).kind, Kind::none);
    }
}

TEST_F (EchoControlTest, AValueStillOnItsWayIsNeitherSentAgainNorGivenUp)
{
    send (200.0f);

    // The sender retries for as long as the unit stays silent; its stream
    // keeps reporting the old value.
    for (int second = 0; second < 12; ++second)
    {
        EXPECT_FALSE (report (10.0f, false, notHeld, underWay));
        EXPECT_EQ (reviewAfter (1000, notHeld, underWay).kind, Kind::none) << "second " << second;
    }

    // Delivered at last.
    EXPECT_FALSE (report (200.0f));
    EXPECT_FLOAT_EQ (parameterValue, 200.0f);
    EXPECT_EQ (reviewAfter (2 * EchoControl::awaitMs).kind, Kind::none);
}

TEST_F (EchoControlTest, OnceNothingIsOnItsWayTheUnitsNextDataDecides)
{
    // Several sends: a changed report could be any of them, and is not taken.
    send (40.0f);
    send (50.0f);
    send (60.0f);
    EXPECT_FALSE (report (40.0f, false, notHeld, underWay));
    EXPECT_FALSE (report (77.0f));
    EXPECT_EQ (reviewAfter (50).kind, Kind::none) << "that report may have left before the last answer";
    EXPECT_EQ (reviewAfter (50).kind, Kind::none) << "no data since";

    // Data that left the unit after everything had landed, unchanged: the
    // unit's 77 is its own.
    ++datagrams;
    const auto follow = reviewAfter (50);
    EXPECT_EQ (follow.kind, Kind::follow);
    EXPECT_FLOAT_EQ (follow.value, 77.0f);
    EXPECT_EQ (reviewAfter (2 * EchoControl::awaitMs).kind, Kind::none);

    // The same with the value sent still on its way meanwhile: never taken.
    send (90.0f);
    EXPECT_FALSE (report (12.0f, false, notHeld, underWay));
    EXPECT_EQ (reviewAfter (50, notHeld, underWay).kind, Kind::none);
    ++datagrams;
    EXPECT_EQ (reviewAfter (50, notHeld, underWay).kind, Kind::none);
}

TEST_F (EchoControlTest, AValueHeldBackDuringADragIsTakenWhenItEndsEvenIfTheUnitReportsIt)
{
    // Another instance sent 200 while this editor drags the knob.
    echo.noteSent (knob, 200.0f, now);
    echo.holdBack (knob, 200.0f);
    EXPECT_FALSE (report (200.0f, false, held));
    EXPECT_EQ (reviewAfter (50, held).kind, Kind::none);

    const auto after = reviewAfter (50);
    EXPECT_EQ (after.kind, Kind::follow);
    EXPECT_FLOAT_EQ (after.value, 200.0f);

    // A drag that moves on after it keeps its own value.
    echo.noteSent (knob, 150.0f, now);
    echo.holdBack (knob, 150.0f);
    send (30.0f);
    EXPECT_EQ (reviewAfter (50).kind, Kind::none);
}
