/*
 * Drives ProcessorUnderTest instances against Sim::SimulatedUnit units on loopback and checks how
 * a processor finds, binds, restores, follows, gives up and releases a unit. Interval-driven
 * behaviour is controlled by moving each processor's clock by hand. Meanwhile the real message
 * loop runs so that network work and posted results arrive. Units log every HTTP request, so
 * counts of /dinfo, /info and /knob? requests show which attempts ran and whether values were
 * pushed. OtherUnitTest covers the question asked before held settings are replaced by another
 * unit's, which tests answer through the recorded callbacks.
 */
#include <gtest/gtest.h>

#include "ConnectionTestSupport.h"

#include "editor/InfoWindow.h"

// End to end: processors find, bind and follow simulated units on loopback.
// The search listens for beacons on UDP 50004 and probes by broadcast, so
// these tests run in a network namespace of their own.

using namespace StateIdentifiers;
using namespace ConnectionTestSupport;

namespace
{
/** Knob and switch values a unit is set to, distinct per index, so that a
    take-over shows in every parameter. */
void turnUnitKnobs (Sim::SimulatedUnit& unit, float offset)
{
    // Knobs 1 to 9 get offset + index * 10, so with offset 3 knob 5 reads 53; knob 10 is set to 1.
    for (int index = 1; index <= 9; ++index)
        unit.setKnob (index, offset + (float)index * 10.0f);

    unit.setKnob (10, 1.0f);
}

bool hasTakenOverKnobs (YAV::PluginProcessor& processor, float offset)
{
    // True only when all ten parameters carry the unit's values and PLUGIN_INIT is cleared; a
    // partial take-over does not count.
    for (int index = 1; index <= 9; ++index)
        if (parameterValue (processor, index) != offset + (float)index * 10.0f)
            return false;

    return parameterValue (processor, 10) == 1.0f && !(bool)stateOf (processor, PLUGIN_INIT);
}

juce::String heldSerialOf (const YAV::PluginProcessor& processor)
{
    juce::String serial, ip;
    // getHeldDevice fills both out-values, but only the serial is used.
    processor.getHeldDevice (serial, ip);
    return serial;
}

using ConnectionTest = LinkTest;
} // namespace

//==============================================================================
TEST_F (ConnectionTest, NewInstanceWaitsForItsEditorThenBindsTheFirstUnitItHears)
{
    // Beacons are on, so the unit can be found with no held address.
    auto unit = startUnit ("127.0.0.2", "ORV-FIRST1", 19102);
    ASSERT_NE (unit, nullptr);
    turnUnitKnobs (*unit, 3.0f);

    ProcessorUnderTest processor;

    // Six minutes of clock and three seconds of real time pass with no editor open.
    for (int tick = 0; tick < 6; ++tick)
    {
        processor.advanceClock (60000);
        TestSupport::runMessageLoopFor (500);
    }

    EXPECT_TRUE (unit->getRequestLog().isEmpty()) << "an attempt ran before any editor existed";
    EXPECT_EQ (stateOf (processor, DEVICE_IP).toString(), "");
    EXPECT_FALSE ((bool)stateOf (processor, CONNECTION));

    auto editor = openEditor (processor);
    // Once an editor exists, moving the clock 5000 ms lets the first attempt run.
    processor.advanceClock (5000);

    ASSERT_TRUE (waitFor ([&] { return isLinkRunning (processor, "127.0.0.2"); }));
    EXPECT_EQ (stateOf (processor, SERIAL).toString(), "ORV-FIRST1");
    EXPECT_EQ (heldSerialOf (processor), "ORV-FIRST1");
    EXPECT_FALSE ((bool)stateOf (processor, DEVICE_FINDER_SEARCHING));
    EXPECT_TRUE (processor.questions.empty());

    ASSERT_TRUE (waitFor ([&] { return hasTakenOverKnobs (processor, 3.0f); }, 5000));
    // The unit's values came to the parameters without being sent back to it as knob requests.
    EXPECT_EQ (countRequests (*unit, "/knob?"), 0) << "the take-over sent values back";

    // A change within 50 ms of the unit's own value counts as its echo.
    TestSupport::runMessageLoopFor (200);
    setParameter (processor, 5, 123.0f);
    // A change made in the plug-in is not an echo and must reach the unit.
    EXPECT_TRUE (waitFor ([&] { return unit->getKnob (5) == 123.0f; }, 5000));
}

TEST_F (ConnectionTest, SilentUnitIsSearchedForAndBoundAgainWhenItReturns)
{
    struct Return
    {
        const char* address;
        int dataPort;
    };

    // The unit comes back where it was, or somewhere else under the same serial.
    for (const auto& comeback : { Return{ "127.0.0.3", 19103 }, Return{ "127.0.0.13", 19113 } })
    {
        SCOPED_TRACE (comeback.address);

        auto unit = startUnit ("127.0.0.3", "ORV-AWAY01", comeback.dataPort);
        ASSERT_NE (unit, nullptr);

        ProcessorUnderTest processor;
        auto editor = openEditor (processor);
        ASSERT_TRUE (
            waitWhileTimePasses ({ &processor }, [&] { return isLinkRunning (processor, "127.0.0.3"); }));

        unit->stop();

        // Heartbeat timeout, failed ping, searching.
        ASSERT_TRUE (waitFor (
            [&] {
                return !(bool)stateOf (processor, CONNECTION) &&
                       (bool)stateOf (processor, DEVICE_FINDER_SEARCHING);
            },
            10000));
        EXPECT_FALSE ((bool)stateOf (processor, UDP_CONNECTED));

        // New knob values while the unit is away make the take-over after its return visible.
        turnUnitKnobs (*unit, 4.0f);
        ASSERT_TRUE (unit->restartAt (comeback.address));

        // Whether the unit returns at its old address or a new one, its serial leads back to it
        // and no question is asked.
        EXPECT_TRUE (waitWhileTimePasses ({ &processor },
                                          [&] { return isLinkRunning (processor, comeback.address); }));
        EXPECT_EQ (stateOf (processor, SERIAL).toString(), "ORV-AWAY01");
        EXPECT_TRUE (waitFor ([&] { return hasTakenOverKnobs (processor, 4.0f); }, 5000));
        EXPECT_TRUE (processor.questions.empty());
    }
}

TEST_F (ConnectionTest, RestoredUnitIsBoundWithoutQuestionAndReceivesAllValuesOnce)
{
    // No beacons: the held address and serial alone must lead to the unit.
    auto unit = startUnit ("127.0.0.4", "ORV-SAVED1", 19104, false);
    ASSERT_NE (unit, nullptr);
    turnUnitKnobs (*unit, 5.0f);

    // Indices 0 to 12, more than the ten that turnUnitKnobs sets, so every saved value must reach
    // the unit.
    const std::vector<std::pair<int, float>> saved = {
        { 0, 1.0f },  { 1, 11.0f }, { 2, 22.0f }, { 3, 33.0f }, { 4, 44.0f }, { 5, 55.0f }, { 6, 66.0f },
        { 7, 77.0f }, { 8, 88.0f }, { 9, 99.0f }, { 10, 0.0f }, { 11, 1.0f }, { 12, 1.0f },
    };

    ProcessorUnderTest processor;
    const auto block = makeHostState ("ORV-SAVED1", "127.0.0.4", saved);
    processor.setStateInformation (block.getData(), (int)block.getSize());

    // Taken from the real counter when CONNECTION is first seen true; the guard checks below count
    // from it.
    juce::uint32 boundAt = 0;
    auto editor = openEditor (processor);
    processor.advanceClock (5000);

    ASSERT_TRUE (waitFor (
        [&]
        {
            if (boundAt == 0 && (bool)stateOf (processor, CONNECTION))
                boundAt = juce::Time::getMillisecondCounter();

            return isLinkRunning (processor, "127.0.0.4");
        }));
    EXPECT_TRUE (processor.questions.empty());

    // The unit now holds the project's values, all of them from one request.
    ASSERT_TRUE (waitFor ([&] { return countRequests (*unit, "/knob?") == 1; }, 5000));

    for (const auto& [index, value] : saved)
        EXPECT_EQ (unit->getKnob (index), value) << "index " << index;

    // The restore guard: the unit's own change is ignored for 2000 ms after the push...
    unit->setKnob (2, 200.0f);
    TestSupport::runMessageLoopFor (300);

    // Checked only while well inside the guard, so a slow machine already past 1800 ms does not
    // report a false result.
    if (juce::Time::getMillisecondCounter() - boundAt < 1800)
    {
        EXPECT_EQ (parameterValue (processor, 2), 22.0f);
    }

    // ...and followed after it.
    const auto guardEndsInMs = (int)(boundAt + 2100) - (int)juce::Time::getMillisecondCounter();
    TestSupport::runMessageLoopFor (juce::jmax (0, guardEndsInMs));
    unit->setKnob (2, 201.0f);
    EXPECT_TRUE (waitFor ([&] { return parameterValue (processor, 2) == 201.0f; }, 5000));
    TestSupport::runMessageLoopFor (200);
    // Following the unit's change sent no values back: there is still only the one /knob? request.
    EXPECT_EQ (countRequests (*unit, "/knob?"), 1) << "values were sent more than once";
}

// A unit still booting, or one lost packet: the first bind finds the unit but
// not its data port. The restore still reaches the unit once a bind succeeds,
// and the plug-in follows the unit afterwards.
TEST_F (ConnectionTest, ARestoreWhoseFirstPortQueryFailsIsPushedWhenTheBindSucceeds)
{
    auto unit = startUnit ("127.0.0.27", "ORV-BOOT01", 19127, false);
    ASSERT_NE (unit, nullptr);
    unit->setKnob (2, 25.0f);
    // The first /info request gets no answer, so the first bind finds the unit but not its data
    // port.
    unit->failNextRequests ("/info", 1);

    ProcessorUnderTest processor;
    const auto block = makeHostState ("ORV-BOOT01", "127.0.0.27", { { 2, 22.0f }, { 5, 55.0f } });
    processor.setStateInformation (block.getData(), (int)block.getSize());
    auto editor = openEditor (processor);

    // The clock keeps moving so that later attempts can retry the bind.
    ASSERT_TRUE (
        waitWhileTimePasses ({ &processor }, [&] { return isLinkRunning (processor, "127.0.0.27"); }))
        << unit->getRequestLog().joinIntoString (" ");
    EXPECT_TRUE (waitFor ([&] { return unit->getKnob (2) == 22.0f && unit->getKnob (5) == 55.0f; }, 5000))
        << unit->getRequestLog().joinIntoString (" ");

    // Past the restore guard, a hand on the unit is followed.
    TestSupport::runMessageLoopFor (2200);
    unit->setKnob (5, 101.0f);
    EXPECT_TRUE (waitFor ([&] { return parameterValue (processor, 5) == 101.0f; }, 5000))
        << parameterValue (processor, 5);
}

TEST_F (ConnectionTest, UnitWithoutDataPortIsBoundButNotCountedConnected)
{
    auto unit = startUnit ("127.0.0.9", "ORV-NOPORT", 0);
    ASSERT_NE (unit, nullptr);

    ProcessorUnderTest processor;
    auto editor = openEditor (processor);
    processor.advanceClock (5000);

    // The unit is bound by serial and address, yet CONNECTION stays false without a data port.
    ASSERT_TRUE (waitFor ([&] { return stateOf (processor, SERIAL).toString() == "ORV-NOPORT"; }));
    EXPECT_EQ (stateOf (processor, DEVICE_IP).toString(), "127.0.0.9");
    EXPECT_FALSE ((bool)stateOf (processor, CONNECTION));

    // The next attempt comes from the timer once the interval has passed.
    const auto queries = countRequests (*unit, "/dinfo");
    TestSupport::runMessageLoopFor (1000);
    EXPECT_EQ (countRequests (*unit, "/dinfo"), queries);

    processor.advanceClock (5000);
    EXPECT_TRUE (waitFor ([&] { return countRequests (*unit, "/dinfo") > queries; }, 10000));
}

//==============================================================================
namespace
{
/** The project holds unit S, which is gone; unit T is on the network. */
class OtherUnitTest : public ConnectionTest
{
protected:
    void SetUp() override
    {
        // The base SetUp may skip the test, and IsSkipped then keeps this one from starting a
        // unit.
        ConnectionTest::SetUp();

        if (IsSkipped())
            return;

        other = startUnit (otherIp, "ORV-OTHER1", 19106);
        ASSERT_NE (other, nullptr);
        turnUnitKnobs (*other, 6.0f);

        const auto block = makeHostState ("ORV-HELD01", "127.0.0.5", { { 1, 1.0f }, { 2, 2.0f } });
        processor.setStateInformation (block.getData(), (int)block.getSize());
    }

    /** Lets one more attempt run to its end, while nothing is bound. */
    void runOneMoreAttempt()
    {
        // Counts the other unit's /info queries before the clock moves, waits for one more, then
        // gives the attempt 300 ms to finish.
        const auto portQueries = countRequests (*other, "/info");
        processor.advanceClock (5000);
        ASSERT_TRUE (waitFor ([&] { return countRequests (*other, "/info") > portQueries; }));
        TestSupport::runMessageLoopFor (300);
    }

    const juce::String otherIp{ "127.0.0.6" };
    std::unique_ptr<Sim::SimulatedUnit> other;
    // Declared after other, so the processor is destroyed while the unit it talks to still runs.
    ProcessorUnderTest processor;
};
} // namespace

TEST_F (OtherUnitTest, QuestionNamesBothUnitsAndCancelKeepsTheHeldOne)
{
    auto editor = openEditor (processor);
    processor.advanceClock (5000);

    ASSERT_TRUE (waitFor ([&] { return processor.questions.size() == 1; }));
    const auto message = processor.questions.front().message;
    EXPECT_TRUE (message.contains ("ORV-HELD01")) << message;
    EXPECT_TRUE (message.contains ("ORV-OTHER1 at 127.0.0.6")) << message;
    EXPECT_EQ (message,
               "This plugin still holds the settings of device ORV-HELD01, which isn't on the network "
               "right now. Connecting to another device (ORV-OTHER1 at 127.0.0.6) will replace them "
               "with that device's current settings.\n\nSave a preset first if you want to keep them.");
    EXPECT_FALSE ((bool)stateOf (processor, DEVICE_FINDER_SEARCHING));

    // Cancel: the refused unit must not be offered again on the next attempt, and nothing gets
    // bound.
    processor.questions.front().answer (false);
    runOneMoreAttempt();

    EXPECT_EQ (processor.questions.size(), 1u) << "the refused unit was offered again";
    EXPECT_EQ (heldSerialOf (processor), "ORV-HELD01");
    EXPECT_EQ (stateOf (processor, DEVICE_IP).toString(), "");
    EXPECT_FALSE ((bool)stateOf (processor, CONNECTION));
}

TEST_F (OtherUnitTest, ConnectAnywayBindsTheOtherUnitAndPushesNothing)
{
    auto editor = openEditor (processor);
    processor.advanceClock (5000);
    ASSERT_TRUE (waitFor ([&] { return processor.questions.size() == 1; }));

    processor.questions.front().answer (true);

    ASSERT_TRUE (waitFor ([&] { return isLinkRunning (processor, otherIp); }));
    EXPECT_EQ (stateOf (processor, SERIAL).toString(), "ORV-OTHER1");
    EXPECT_EQ (heldSerialOf (processor), "ORV-OTHER1");
    EXPECT_TRUE (waitFor ([&] { return hasTakenOverKnobs (processor, 6.0f); }, 5000));

    TestSupport::runMessageLoopFor (300);
    // The other unit's own values win; the held project values were never sent to it.
    EXPECT_EQ (countRequests (*other, "/knob?"), 0) << "the held values were pushed to the other unit";
}

TEST_F (OtherUnitTest, HeldUnitReturningWhileAskingIsBoundAndTheAnswerStillCounts)
{
    auto editor = openEditor (processor);
    processor.advanceClock (5000);
    ASSERT_TRUE (waitFor ([&] { return processor.questions.size() == 1; }));

    // The held unit returns while the question is still open and is bound without waiting for the
    // answer.
    auto held = startUnit ("127.0.0.5", "ORV-HELD01", 19105, false);
    ASSERT_NE (held, nullptr);
    EXPECT_TRUE (
        waitWhileTimePasses ({ &processor }, [&] { return isLinkRunning (processor, "127.0.0.5"); }));
    EXPECT_EQ (processor.questions.size(), 1u);

    // The open question's answer still switches the processor to the other unit afterwards.
    processor.questions.front().answer (true);
    EXPECT_TRUE (waitFor ([&] { return isLinkRunning (processor, otherIp); }));
    EXPECT_EQ (heldSerialOf (processor), "ORV-OTHER1");
}

TEST_F (OtherUnitTest, NothingIsShownWithoutEditorOrWhileAQuestionIsOpen)
{
    {
        // An editor was open once, so attempts run; none is open now.
        auto editor = openEditor (processor);
    }

    processor.advanceClock (5000);
    // Closing the editor did not stop the attempts, but without an editor no question is asked.
    ASSERT_TRUE (waitFor ([&] { return countRequests (*other, "/info") > 0; }));
    runOneMoreAttempt();
    EXPECT_TRUE (processor.questions.empty());
    EXPECT_FALSE ((bool)stateOf (processor, DEVICE_FINDER_SEARCHING));

    // With an editor open again, the next attempt asks the question.
    auto editor = openEditor (processor);
    runOneMoreAttempt();
    ASSERT_EQ (processor.questions.size(), 1u);

    // Left unanswered: the attempts go on, and no second window opens.
    runOneMoreAttempt();
    EXPECT_EQ (processor.questions.size(), 1u);
    EXPECT_EQ (stateOf (processor, DEVICE_IP).toString(), "");
}

TEST_F (OtherUnitTest, RealQuestionWindowAnswersThroughItsButtons)
{
    // The real question window can only be shown with a display.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";

    struct DesktopQuestion : public ProcessorUnderTest
    {
        void askToDiscardSettings (const juce::String& message, std::function<void (bool)> onAnswer) override
        {
            // Goes back to the base class's real window instead of the recorded question.
            YAV::PluginProcessor::askToDiscardSettings (message, std::move (onAnswer));
        }
    };

    DesktopQuestion desktopProcessor;
    const auto block = makeHostState ("ORV-HELD01", "127.0.0.5", {});
    desktopProcessor.setStateInformation (block.getData(), (int)block.getSize());

    auto findWindow = []() -> InfoWindow*
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<InfoWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (window->getName() == "Discard current settings?")
                    return window;

        return nullptr;
    };

    auto editor = openEditor (desktopProcessor);
    desktopProcessor.advanceClock (5000);
    ASSERT_TRUE (waitFor ([&] { return findWindow() != nullptr; }));

    juce::Button* connectButton = nullptr;

    // The connect button is the content component's child named ok.
    for (auto* child : findWindow()->getContentComponent()->getChildren())
        if (child->getName() == "ok")
            connectButton = dynamic_cast<juce::Button*> (child);

    ASSERT_NE (connectButton, nullptr);
    connectButton->triggerClick();

    EXPECT_TRUE (waitFor ([&] { return isLinkRunning (desktopProcessor, otherIp); }));
    // Clicking binds the other unit and also closes the window.
    EXPECT_EQ (findWindow(), nullptr);
}

//==============================================================================
TEST_F (ConnectionTest, SearchesComeEveryFiveSecondsWhileUnbound)
{
    auto unit = startUnit ("127.0.0.15", "ORV-TICK01", 19115, false);
    ASSERT_NE (unit, nullptr);

    ProcessorUnderTest processor;
    const auto block = makeHostState ("ORV-TICK01", "127.0.0.15", {});
    processor.setStateInformation (block.getData(), (int)block.getSize());

    // The first tick stamps the time although, without an editor, it may not search.
    TestSupport::runMessageLoopFor (700);
    auto editor = openEditor (processor);

    // 4999 ms is one short of the five-second interval, so no request is made.
    processor.advanceClock (4999);
    TestSupport::runMessageLoopFor (700);
    EXPECT_TRUE (unit->getRequestLog().isEmpty());

    // The last millisecond completes the interval and brings exactly one /dinfo query.
    processor.advanceClock (1);
    EXPECT_TRUE (waitFor ([&] { return countRequests (*unit, "/dinfo") == 1; }, 2000));
}

TEST_F (ConnectionTest, ArbitrationReasonNamesTheHeldUnitOnlyWhenInstancesShareTheProcess)
{
    const juce::String keepingReason =
        "Saved device ORV-GONE01 isn't on the network. Keeping your settings until it returns. Change Device "
        "switches to another unit (held settings are replaced unless you save a preset first).";

    // With one instance the reason is set but empty; with two instances holding the same absent
    // unit, the first one's reason names it.
    for (const int instances : { 1, 2 })
    {
        SCOPED_TRACE (instances);

        std::vector<std::unique_ptr<ProcessorUnderTest>> processors;

        for (int i = 0; i < instances; ++i)
        {
            processors.push_back (std::make_unique<ProcessorUnderTest>());
            const auto block = makeHostState ("ORV-GONE01", "127.0.0.7", {});
            processors.back()->setStateInformation (block.getData(), (int)block.getSize());
        }

        auto& first = *processors.front();
        auto editor = openEditor (first);
        first.advanceClock (5000);

        ASSERT_TRUE (waitFor ([&] { return first.apvts.state.hasProperty (YAV::ARBITRATION_REASON); }));
        EXPECT_EQ (stateOf (first, YAV::ARBITRATION_REASON).toString(), instances > 1 ? keepingReason : "");
        EXPECT_FALSE ((bool)stateOf (first, CONNECTION));
        EXPECT_EQ (heldSerialOf (first), "ORV-GONE01");
    }
}

TEST_F (ConnectionTest, OnlyANewAddressOnTheRootStartsAnAttempt)
{
    auto unit = startUnit ("127.0.0.8", "ORV-TRIG01", 19108, false);
    ASSERT_NE (unit, nullptr);

    ProcessorUnderTest processor;
    const auto block = makeHostState ("ORV-TRIG01", "127.0.0.8", {});
    processor.setStateInformation (block.getData(), (int)block.getSize());
    TestSupport::runMessageLoopFor (600);

    // From here on the clock stands still: only the state can start an attempt.
    auto editor = openEditor (processor);
    auto& state = processor.apvts.state;

    // An entry in DEVICE_IP_LIST with the unit's address must not start an attempt, and neither
    // may a blank or whitespace address on the root.
    auto list = state.getOrCreateChildWithName (DEVICE_IP_LIST, nullptr);
    juce::ValueTree entry (DEVICE_IP);
    list.appendChild (entry, nullptr);

    const std::vector<std::function<void()>> ignoredChanges = {
        [&] { entry.setProperty (DEVICE_IP, "127.0.0.8", nullptr); },
        [&] { state.setProperty (DEVICE_IP, " \t ", nullptr); },
        [&] { state.setProperty (DEVICE_IP, "", nullptr); },
    };

    for (size_t i = 0; i < ignoredChanges.size(); ++i)
    {
        ignoredChanges[i]();
        TestSupport::runMessageLoopFor (500);
        EXPECT_TRUE (unit->getRequestLog().isEmpty()) << "change " << i << " started an attempt";
    }

    state.setProperty (DEVICE_IP, "127.0.0.8", nullptr);
    EXPECT_TRUE (waitFor ([&] { return isLinkRunning (processor, "127.0.0.8"); }));
}

TEST_F (ConnectionTest, RescanDuringAnAttemptDeliversBothResultsInOrder)
{
    auto unit = startUnit ("127.0.0.10", "ORV-SCAN01", 19110, false);
    ASSERT_NE (unit, nullptr);
    // Each HTTP answer is delayed 700 ms, so the rescan lands while the first attempt is still in
    // flight.
    unit->setHttpBehaviour (Sim::HttpBehaviour::slow, 700);

    ProcessorUnderTest processor;
    const auto block = makeHostState ("ORV-SCAN01", "127.0.0.10", {});
    processor.setStateInformation (block.getData(), (int)block.getSize());

    // Each result binds the unit; the listener re-arms the flag it clears.
    struct ResultCounter : public juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            // Counts each drop of DEVICE_FINDER_SEARCHING to false and sets it true again, so that
            // the second result is a change as well.
            if (property == DEVICE_FINDER_SEARCHING && !(bool)tree[property])
            {
                ++results;
                tree.setProperty (DEVICE_FINDER_SEARCHING, true, nullptr);
            }
        }

        int results = 0;
    } counter;

    processor.apvts.state.addListener (&counter);

    auto editor = openEditor (processor);
    processor.advanceClock (5000);
    ASSERT_TRUE (waitFor ([&] { return countRequests (*unit, "/dinfo") == 1; }, 5000));
    ASSERT_EQ (counter.results, 0);

    processor.rescanDevices();
    // The rescan clears DEVICE_IP at once, before its result arrives.
    EXPECT_EQ (stateOf (processor, DEVICE_IP).toString(), "");

    EXPECT_TRUE (waitFor ([&] { return counter.results == 2; }));
    EXPECT_TRUE (waitFor ([&] { return isLinkRunning (processor, "127.0.0.10"); }));
    EXPECT_EQ (countRequests (*unit, "/dinfo"), 2);

    // Knob requests (the restored values pushed to the unit) may come between.
    juce::StringArray log;

    for (const auto& request : unit->getRequestLog())
        if (!request.startsWith ("/knob?"))
            log.add (request);

    // The first attempt's /dinfo and /info both come before the rescan's /dinfo.
    EXPECT_TRUE (log[0].startsWith ("/dinfo") && log[1].startsWith ("/info") && log[2].startsWith ("/dinfo"))
        << log.joinIntoString (" ");

    // Removed before counter goes out of scope, since the processor's state outlives it.
    processor.apvts.state.removeListener (&counter);
}

TEST_F (ConnectionTest, HostBypassReleasesTheUnitAndResumesOnEdgesOnly)
{
    auto unit = startUnit ("127.0.0.11", "ORV-BYPS01", 19111);
    ASSERT_NE (unit, nullptr);

    ProcessorUnderTest processor;
    auto editor = openEditor (processor);
    processor.advanceClock (5000);
    ASSERT_TRUE (waitFor ([&] { return isLinkRunning (processor, "127.0.0.11"); }));

    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    auto& state = processor.apvts.state;

    // A hundred bypassed blocks make the processor release its unit.
    for (int block = 0; block < 100; ++block)
        processor.processBlockBypassed (buffer, midi);

    ASSERT_TRUE (waitFor ([&] { return stateOf (processor, DEVICE_IP).toString().isEmpty(); }, 2000));
    EXPECT_FALSE ((bool)stateOf (processor, CONNECTION));
    EXPECT_TRUE (waitFor ([&] { return !(bool)stateOf (processor, UDP_CONNECTED); }, 5000));

    // Released: neither attempts nor sweeps, however much time passes.
    unit->clearRequestLog();

    // Two minutes of clock pass while the unit is released.
    for (int tick = 0; tick < 4; ++tick)
    {
        processor.advanceClock (30000);
        TestSupport::runMessageLoopFor (500);
    }

    EXPECT_TRUE (unit->getRequestLog().isEmpty()) << unit->getRequestLog().joinIntoString (" ");

    // A change that ends where it began is no edge.
    state.setProperty (YAV::ARBITRATION_REASON, "marker", nullptr);
    // Active, then bypassed again: the state ends where it began, so there is no resume and the
    // marker stays.
    processor.processBlock (buffer, midi);
    processor.processBlockBypassed (buffer, midi);
    TestSupport::runMessageLoopFor (300);
    EXPECT_EQ (stateOf (processor, YAV::ARBITRATION_REASON).toString(), "marker");

    // A real edge from bypassed to active binds the unit again and clears the reason.
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (waitFor ([&] { return isLinkRunning (processor, "127.0.0.11"); }));
    EXPECT_EQ (stateOf (processor, YAV::ARBITRATION_REASON).toString(), "");

    state.setProperty (YAV::ARBITRATION_REASON, "marker", nullptr);
    // Bypassed and back while bound: the running link is not restarted, and the marker stays.
    processor.processBlockBypassed (buffer, midi);
    processor.processBlock (buffer, midi);
    TestSupport::runMessageLoopFor (300);
    EXPECT_EQ (stateOf (processor, YAV::ARBITRATION_REASON).toString(), "marker");
    EXPECT_EQ (stateOf (processor, DEVICE_IP).toString(), "127.0.0.11");
}

//==============================================================================
TEST_F (ConnectionTest, InstancesDieSafelyWithSearchesSweepsAndPostedWorkInFlight)
{
    auto first = startUnit ("127.0.0.12", "ORV-LIFE01", 19112);
    auto second = startUnit ("127.0.0.14", "ORV-LIFE02", 19114);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Each delay ends the instances at another stage: queued, listening,
    // asking for serials, result posted, bound and sweeping.
    for (const int lifetimeMs : { 0, 20, 150, 700, 1600, 1900, 2600, 4000 })
    {
        SCOPED_TRACE (lifetimeMs);

        std::vector<std::unique_ptr<ProcessorUnderTest>> processors;
        std::vector<Editor> editors;

        for (int i = 0; i < 3; ++i)
        {
            processors.push_back (std::make_unique<ProcessorUnderTest>());
            editors.push_back (openEditor (*processors.back()));

            // Only the third instance holds a restored unit.
            if (i == 2)
            {
                const auto block = makeHostState ("ORV-LIFE02", "127.0.0.14", { { 1, 9.0f } });
                processors.back()->setStateInformation (block.getData(), (int)block.getSize());
            }
        }

        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)lifetimeMs;

        do
        {
            for (auto& processor : processors)
            {
                // Each turn moves every clock 20 s and flips CONNECTION, so attempts and sweeps
                // keep being set off.
                processor->advanceClock (20000);
                processor->apvts.state.setProperty (CONNECTION, !(bool)stateOf (*processor, CONNECTION),
                                                    nullptr);
            }

            // jmin keeps a turn within short lifetimes; with 0 the do loop runs once without
            // waiting.
            TestSupport::runMessageLoopFor (juce::jmin (100, lifetimeMs));
        } while (juce::Time::getMillisecondCounter() < deadline);

        // The middle one goes first, while the others keep working.
        editors[1].reset();
        processors[1].reset();
        // Gives the remaining instances some time to work, for example 200 ms when lifetimeMs is
        // 2600.
        TestSupport::runMessageLoopFor (lifetimeMs % 300);

        // Editors go before the processors they were made for.
        editors.clear();
        processors.clear();
        TestSupport::runMessageLoopFor (50);
    }
}

//==============================================================================
namespace
{
/** The longest the message thread was held, in milliseconds: by the trigger
    itself, then by any turn of its loop over the next moments. */
juce::uint32 longestStallAfter (const std::function<void()>& trigger)
{
    auto before = juce::Time::getMillisecondCounter();
    // The trigger's own run counts as the first stall.
    trigger();
    auto longest = juce::Time::getMillisecondCounter() - before;

    // 120 turns of at most 5 ms watch roughly 600 ms after the trigger, keeping the longest single
    // turn.
    for (int turn = 0; turn < 120; ++turn)
    {
        before = juce::Time::getMillisecondCounter();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        longest = juce::jmax (longest, juce::Time::getMillisecondCounter() - before);
    }

    return longest;
}
} // namespace

TEST_F (ConnectionTest, NetworkWaitsForAUnitThatDropsEverythingLeaveTheMessageThreadFree)
{
    const juce::String dropping (NamespaceTestSupport::PeerNetwork::droppingAddress);

    // The address really swallows connection attempts: waiting on it here
    // would hold the message thread for the whole time-out.
    const auto probeStart = juce::Time::getMillisecondCounter();
    // A 300 ms time-out must take at least 250 ms, showing that the address swallows connection
    // attempts instead of refusing them.
    EXPECT_FALSE (juce::StreamingSocket().connect (dropping, unitHttpPort, 300));
    ASSERT_GE (juce::Time::getMillisecondCounter() - probeStart, 250u);

    ProcessorUnderTest processor;
    auto& state = processor.apvts.state;
    // The processor already points at the dropping address before any trigger runs; no editor is
    // opened.
    state.setProperty (DEVICE_IP, dropping, nullptr);

    const auto restoreBlock = makeHostState ("ORV-GONE01", dropping, { { 1, 3.0f } });

    // Each entry sets off one network exchange with the dropping address from the message thread,
    // named by its label.
    const std::pair<const char*, std::function<void()>> waits[] = {
        { "the stream comes alive: ping", [&] { state.setProperty (UDP_CONNECTED, true, nullptr); } },
        { "the stream falls silent: ping", [&] { state.setProperty (UDP_CONNECTED, false, nullptr); } },
        { "a sweep ends: data port query",
          [&]
          {
              state.setProperty (BROADCAST, true, nullptr);
              state.setProperty (BROADCAST, false, nullptr);
          } },
        { "the link switches: reachability test", [&] { processor.connectToDevice (dropping); } },
        { "a restore: identity check",
          [&] { processor.setStateInformation (restoreBlock.getData(), (int)restoreBlock.getSize()); } },
    };

    // A wait on the network would hold the thread for 300 ms and more every
    // time; a busy machine may delay one turn of the loop now and then, so a
    // case counts as stalled only when it stalls on each of three tries.
    for (const auto& [what, trigger] : waits)
    {
        auto shortest = longestStallAfter (trigger);

        // Retries only while the shortest stall is 50 ms or more: stalls of 60 and then 40 leave
        // 40, which passes.
        for (int retry = 0; retry < 2 && shortest >= 50u; ++retry)
            shortest = juce::jmin (shortest, longestStallAfter (trigger));

        EXPECT_LT (shortest, 50u) << what;
    }

    // The restored values are there at once, whatever the unit's check says.
    EXPECT_EQ (parameterValue (processor, 1), 3.0f);
}
