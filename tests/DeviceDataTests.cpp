/*
 * Checks how a PluginProcessor handles a bound unit's JSON datagrams through applyDeviceJson, and
 * where those values go: parameters, MANUAL_OVERRIDE children, host reports and the HTTP knob
 * requests the unit logs. Each test binds a processor to a started simulated unit by writing
 * HTTP_PORT and DEVICE_IP into its state. It builds datagrams from Control lists with knobsText
 * and reads the unit's request log back as id/value maps. Most tests first end the take-over
 * phase, in which PLUGIN_INIT is cleared by the first accepted datagram, and clear the log so only
 * later requests count. The last tests drive the identify blink on the Bypass parameter.
 */
#include <gtest/gtest.h>

#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "UnitMessages.h"
#include "core/PluginProcessor.h"
#include "support/HostReportCounter.h"
#include "support/MessageLoop.h"
#include "support/SimulatedUnits.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>

using namespace StateIdentifiers;

namespace
{
// Milliseconds the message loop is run so that any request the processor has queued reaches the
// unit before the log is read or cleared.
constexpr int quietPeriodMs = 300;

// One position of a datagram: the value written first in its entry and the flag written fifth.
struct Control
{
    float value = 0.0f;
    bool overridden = false;
};

/** The knobs text as the receiver publishes it for a datagram with these
    controls at positions 0, 1, 2, ... */
juce::String knobsText (const std::vector<Control>& controls)
{
    // Each control becomes one entry of the form [value,0,255,0,flag]; for example, { 200.5, true
    // } gives "[200.5,0,255,0,true]".
    juce::StringArray inner;

    for (const auto& c : controls)
        inner.add ("[" + juce::String (c.value) + ",0,255,0," + (c.overridden ? "true" : "false") + "]");

    // The closing brace is followed by a stray quote, as in the published form; the tests that
    // expect values to be taken rely on the processor still reading such text.
    return "{\"knobs\":[" + inner.joinIntoString (",") + "]}\"";
}

/** Fourteen positions: the switches off, knob i at 10 * i, brightness 128. */
std::vector<Control> baseline()
{
    // Positions 0 and 10 to 12 are left at 0, knobs 1 to 9 get 10 to 90, and position 13 holds the
    // brightness; for example, knob 4 sits at 40.
    std::vector<Control> controls (14);

    for (int i = 1; i <= 9; ++i)
        controls[(size_t)i].value = 10.0f * (float)i;

    // The first test shows this brightness is not copied into BRIGHTNESS_SCREEN_LED.
    controls[13].value = 128.0f;
    return controls;
}

/** The pairs of every "/knob?" request, in arrival order. */
std::vector<std::map<juce::String, float>> knobRequests (const Sim::SimulatedUnit& unit)
{
    return TestSupport::knobRequestPairs (unit.getRequestLog());
}

class DeviceDataTest : public ::testing::Test
{
protected:
    // The ASSERT ends the test here if the unit cannot start, so no processor is ever bound to a
    // dead unit.
    void SetUp() override
    {
        auto config = TestSupport::quietUnitConfig();
        unit = std::make_unique<Sim::SimulatedUnit> (config);
        ASSERT_TRUE (unit->start());

        first = makeBoundProcessor();
    }

    void TearDown() override
    {
        // Processors go before the unit, so none is destroyed while the unit it is bound to is
        // already gone.
        second.reset();
        first.reset();
        unit.reset();
    }

    // A new processor starts with PLUGIN_INIT true; binding it only means pointing its state at
    // the unit's port and address.
    std::unique_ptr<YAV::PluginProcessor> makeBoundProcessor()
    {
        auto processor = std::make_unique<YAV::PluginProcessor>();
        auto& state = processor->apvts.state;
        state.setProperty (HTTP_PORT, unit->getHttpPort(), nullptr);
        state.setProperty (DEVICE_IP, unit->getAddress(), nullptr);
        return processor;
    }

    void apply (YAV::PluginProcessor& processor, const std::vector<Control>& controls)
    {
        // The datagram is always credited to the bound unit's address, so it passes the
        // processor's check of the sender.
        processor.applyDeviceJson (knobsText (controls), unit->getAddress());
    }

    /** Ends the take-over phase with the baseline, then forgets its requests. */
    void takeOver (YAV::PluginProcessor& processor)
    {
        // The baseline datagram ends take-over; the loop run and the cleared log then make later
        // assertions see only requests caused by the test itself.
        apply (processor, baseline());
        ASSERT_FALSE ((bool)processor.apvts.state[PLUGIN_INIT]);
        TestSupport::runMessageLoopFor (quietPeriodMs);
        unit->clearRequestLog();
    }

    // Parameters are keyed by the decimal index; the normalised value is converted back to the
    // parameter's own range, so tests compare 77 rather than a fraction.
    static float valueOf (YAV::PluginProcessor& processor, int index)
    {
        auto* parameter = processor.apvts.getParameter (juce::String (index));
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    // Reads the flag from the MANUAL_OVERRIDE child of the parameter's tree. If that child is
    // missing, JUCE yields a void var, which the first test tells apart with isBool.
    static juce::var overrideFlagOf (YAV::PluginProcessor& processor, int index)
    {
        const auto param = processor.apvts.state.getChildWithProperty ("id", juce::String (index));
        return param.getChildWithName (MANUAL_OVERRIDE)[MANUAL_OVERRIDE];
    }

    std::unique_ptr<Sim::SimulatedUnit> unit;
    // second is created only by tests that need two instances on the same unit.
    std::unique_ptr<YAV::PluginProcessor> first, second;
};
} // namespace

//==============================================================================
TEST_F (DeviceDataTest, TheFirstDatagramTakesOverEveryValueAndSendsNothing)
{
    // Switches 0, 11 and 12 change, and knob 3 gets a fractional value with its override flag set,
    // so every kind of position is tested during take-over.
    auto controls = baseline();
    controls[0] = { 1.0f, false };
    controls[3] = { 200.5f, true };
    controls[11] = { 1.0f, true };
    controls[12] = { 1.0f, false };

    ASSERT_TRUE ((bool)first->apvts.state[PLUGIN_INIT]);
    apply (*first, controls);

    // Positions 0 to 12 must all be taken as sent, each with a boolean flag; position 13, the
    // brightness, is checked separately.
    for (int i = 0; i <= 12; ++i)
    {
        EXPECT_FLOAT_EQ (valueOf (*first, i), controls[(size_t)i].value) << "index " << i;
        EXPECT_TRUE (overrideFlagOf (*first, i).isBool()) << "index " << i;
        EXPECT_EQ ((bool)overrideFlagOf (*first, i), controls[(size_t)i].overridden) << "index " << i;
    }

    EXPECT_FALSE ((bool)first->apvts.state[PLUGIN_INIT]);
    // 0.5 is the state's own value, left in place although the datagram says 128.
    EXPECT_EQ ((double)first->apvts.state[BRIGHTNESS_SCREEN_LED], 0.5)
        << "the unit's brightness is not taken";

    // Take-over only reads the unit, so even after the quiet period no knob request may have gone
    // out.
    TestSupport::runMessageLoopFor (quietPeriodMs);
    EXPECT_TRUE (knobRequests (*unit).empty());

    // A later flag change edits the same child instead of adding another.
    controls[3].overridden = false;
    apply (*first, controls);
    const auto param = first->apvts.state.getChildWithProperty ("id", "3");
    // The parameter tree must still hold exactly one child after the flag changes.
    EXPECT_EQ (param.getNumChildren(), 1);
    EXPECT_FALSE ((bool)overrideFlagOf (*first, 3));
}

TEST_F (DeviceDataTest, AKnobTurnedOnTheUnitMovesTheParameterAndNothingGoesBack)
{
    takeOver (*first);

    auto controls = baseline();
    controls[5].value = 77.0f;
    // 300 lies above the range; the expected 255 shows the value is clamped to the parameter's
    // maximum.
    controls[9].value = 300.0f;
    apply (*first, controls);

    EXPECT_FLOAT_EQ (valueOf (*first, 5), 77.0f);
    EXPECT_FLOAT_EQ (valueOf (*first, 9), 255.0f) << "held to the range";
    // A knob turned on the unit is taken silently; sending it back would produce a request here.
    TestSupport::runMessageLoopFor (quietPeriodMs);
    EXPECT_TRUE (knobRequests (*unit).empty());
}

TEST_F (DeviceDataTest, ASwitchFlippedOnTheUnitIsSentBackOnceAndMirrored)
{
    // The second instance is bound to the same unit, so a switch change seen by the first should
    // reach it.
    second = makeBoundProcessor();
    takeOver (*first);
    takeOver (*second);

    auto controls = baseline();
    controls[10].value = 1.0f;
    apply (*first, controls);

    EXPECT_FLOAT_EQ (valueOf (*first, 10), 1.0f);
    // Waits up to 3000 ms for the second instance to show switch 10 on.
    EXPECT_TRUE (TestSupport::runMessageLoopUntil ([&] { return valueOf (*second, 10) == 1.0f; }, 3000))
        << "mirrored to the other instance on the unit";

    // Waits for the first request, then runs the quiet period so a duplicate would also be in the
    // log before it is counted.
    ASSERT_TRUE (TestSupport::runMessageLoopUntil ([&] { return !knobRequests (*unit).empty(); }, 3000));
    TestSupport::runMessageLoopFor (quietPeriodMs);

    const auto requests = knobRequests (*unit);
    ASSERT_EQ (requests.size(), 1u);
    // Exactly one request, carrying only position 10 with value 1.
    EXPECT_EQ (requests[0], (std::map<juce::String, float>{ { "10", 1.0f } }));

    // The second instance's own copy of the datagram changes nothing more.
    apply (*second, controls);
    TestSupport::runMessageLoopFor (quietPeriodMs);
    EXPECT_EQ (knobRequests (*unit).size(), 1u);
}

TEST_F (DeviceDataTest, WhileTheUserDragsOnlyOverriddenKnobsFollowTheUnit)
{
    takeOver (*first);
    // With MOUSE_DRAG set, knobs 2 and 4 and switch 0 change in the same datagram.
    first->apvts.state.setProperty (MOUSE_DRAG, true, nullptr);

    auto controls = baseline();
    controls[2] = { 99.0f, true };
    controls[4] = { 98.0f, false };
    controls[0] = { 1.0f, false };
    apply (*first, controls);

    EXPECT_FLOAT_EQ (valueOf (*first, 2), 99.0f);
    // Knob 4 is not overridden, so it stays at its baseline of 40, and switch 0 stays off.
    EXPECT_FLOAT_EQ (valueOf (*first, 4), 40.0f);
    EXPECT_FLOAT_EQ (valueOf (*first, 0), 0.0f);
    EXPECT_TRUE ((bool)overrideFlagOf (*first, 2));
    EXPECT_FALSE ((bool)overrideFlagOf (*first, 4)) << "flags are recorded for held knobs too";

    // The change held back is taken once the drag ends, when the unit
    // reports it again.
    first->apvts.state.setProperty (MOUSE_DRAG, false, nullptr);
    // The same datagram is applied again after the drag: the held values are taken only now, not
    // replayed from the earlier one.
    apply (*first, controls);
    EXPECT_FLOAT_EQ (valueOf (*first, 4), 98.0f);
    EXPECT_FLOAT_EQ (valueOf (*first, 0), 1.0f);
}

TEST_F (DeviceDataTest, AKnobTurnedOnTheUnitIsTheOnlyParameterReportedToTheHost)
{
    takeOver (*first);
    TestSupport::HostReportCounter host (*first);

    // Ten values in a second, each datagram carrying all fourteen positions.
    auto controls = baseline();
    // Switches 0 and 12 are changed and taken first; the counter is then reset so that only the
    // knob 6 turns are counted.
    controls[0].value = 1.0f;
    controls[12].value = 1.0f;
    apply (*first, controls);
    host.reset();

    for (int turn = 1; turn <= 10; ++turn)
    {
        controls[6].value = 60.0f + (float)turn;
        apply (*first, controls);
        // Each datagram arrives twice; the repeat must cause no second report.
        apply (*first, controls);
    }

    // Ten turns give ten reports and ten gestures, and the last value is 60 + 10 = 70.
    EXPECT_EQ (host.reports (6), 10);
    EXPECT_EQ (host.gestures (6), 10);
    EXPECT_EQ (host.totalReports(), 10) << "no other parameter";
    EXPECT_EQ (host.totalGestures(), 10);
    EXPECT_FLOAT_EQ (valueOf (*first, 6), 70.0f);

    TestSupport::runMessageLoopFor (quietPeriodMs);
    EXPECT_EQ (host.totalReports(), 10) << "nothing more once the unit is quiet";

    // Requests may come from the earlier switch changes, but none may carry knob 6.
    for (const auto& request : knobRequests (*unit))
        EXPECT_EQ (request.count ("6"), 0u) << "the unit's own turn is not sent back";
}

TEST_F (DeviceDataTest, TheUnitsReportOfAValueSetHereNeverReachesTheHost)
{
    takeOver (*first);
    TestSupport::HostReportCounter host (*first);
    auto* knob = first->apvts.getParameter ("2");
    auto* routing = first->apvts.getParameter ("12");

    // Changes from the host or the editor, then the unit's data reporting
    // them back, each datagram repeated.
    auto controls = baseline();

    for (int step = 1; step <= 5; ++step)
    {
        // Each step sets knob 2 to 101…105 and routing to 1, 0, 1, 0, 1 (step % 2). The datagram
        // then reports the same values twice.
        knob->setValueNotifyingHost (knob->convertTo0to1 (100.0f + (float)step));
        routing->setValueNotifyingHost ((float)(step % 2));
        controls[2].value = 100.0f + (float)step;
        controls[12].value = (float)(step % 2);
        apply (*first, controls);
        apply (*first, controls);
    }

    // Only the changes made here reach the host: five per parameter, ten in all, and no gestures.
    EXPECT_EQ (host.reports (2), 5) << "the five changes themselves";
    EXPECT_EQ (host.reports (12), 5);
    EXPECT_EQ (host.totalReports(), 10);
    EXPECT_EQ (host.totalGestures(), 0);
}

TEST_F (DeviceDataTest, AfterARestoreTheUnitsValuesWaitUntilTheRestoredOnesArePushed)
{
    // The saved state carries the unit's serial, which ties the restored instance to this same
    // unit.
    first->apvts.state.setProperty (SERIAL, unit->getSerial(), nullptr);
    auto knob6 = first->apvts.getParameter ("6");
    knob6->setValueNotifyingHost (knob6->convertTo0to1 (150.0f));

    juce::MemoryBlock saved;
    first->getStateInformation (saved);

    second = makeBoundProcessor();
    second->setStateInformation (saved.getData(), (int)saved.getSize());
    // The restored knob 6 of 150 differs from the baseline's 60, which the datagram below reports.
    ASSERT_FLOAT_EQ (valueOf (*second, 6), 150.0f);

    auto controls = baseline();
    controls[7] = { 33.0f, true };
    apply (*second, controls);
    EXPECT_FLOAT_EQ (valueOf (*second, 6), 150.0f) << "not pushed yet";
    EXPECT_FLOAT_EQ (valueOf (*second, 7), 33.0f) << "an overridden knob always follows";

    // After the push, a datagram still reporting the old 61 arrives inside the guard and must be
    // ignored.
    second->pushAllParameters (unit->getAddress());
    controls[6].value = 150.0f;
    apply (*second, controls);
    controls[6].value = 61.0f;
    apply (*second, controls);
    EXPECT_FLOAT_EQ (valueOf (*second, 6), 150.0f) << "pushed less than 2000 ms ago";

    // The unit's own change, held back by the guard, is taken once it ends.
    TestSupport::runMessageLoopFor (2100);
    apply (*second, controls);
    EXPECT_FLOAT_EQ (valueOf (*second, 6), 61.0f);
}

TEST_F (DeviceDataTest, CompTakesOnlyIntegersFromTheBoundUnit)
{
    struct Case
    {
        const char* text;
        const char* fromIp;
        int expected;
    };

    // The cases run in order on one processor, so a refused case must leave the value from the
    // case before: 200 stays through the fraction, string, boolean, malformed key and foreign
    // sender, and {} keeps the 0.
    const Case cases[] = {
        { "{\"comp\":7}", nullptr, 7 },
        { "{\t \"comp\":200}", nullptr, 200 },
        { "{\"comp\":7.5}", nullptr, 200 },
        { "{\"comp\":\"9\"}", nullptr, 200 },
        { "{\"comp\":true}", nullptr, 200 },
        { "{comp\":2}", nullptr, 200 },
        { "{\"comp\":3}", "127.0.0.99", 200 },
        { "{\"comp\":0}", nullptr, 0 },
        { "{}", nullptr, 0 },
    };

    for (const auto& c : cases)
    {
        // UDP_JSON_DATA_COMP selects the comp reading; a null fromIp means the bound unit's
        // address.
        first->applyDeviceJson (c.text, c.fromIp != nullptr ? juce::String (c.fromIp) : unit->getAddress(),
                                UDP_JSON_DATA_COMP);
        // Every case must leave COMP an integer var, never a double or a string.
        EXPECT_TRUE (first->apvts.state[COMP].isInt()) << c.text;
        EXPECT_EQ ((int)first->apvts.state[COMP], c.expected) << c.text;
    }
}

TEST_F (DeviceDataTest, ShortOrMalformedDataIsNeverReadPastItsEnd)
{
    struct Case
    {
        const char* text;
        float knob1, knob2;
        bool takeOverEnds;
    };

    // knob 1 and knob 2 start at 0.
    const Case cases[] = {
        { "{\"knobs\":[]}\"", 0, 0, false },
        { "{\"knobs\":5}", 0, 0, false },
        { "{\"knobs\":{\"0\":[1,0,0,0,0]}}", 0, 0, false },
        { "{\"knobs\":\"[[0],[9,0,0,0,0]]\"}", 0, 0, false },
        { "[[0,0,0,0,0],[9,0,0,0,0]]", 0, 0, false },
        { "{\"knobs\":[[0,0,0,0,0],[9,0,0,0,0],[8,0,0,0,0", 0, 0, false },
        { "not json at all", 0, 0, false },
        // Refused whole: no earlier position moves.
        { "{\"knobs\":[[0,0,0,0,0],[9,0,0,0,0],7,[8,0,0,0,0]]}", 0, 0, false },
        { "{\"knobs\":[[0,0,0,0,0],[9],[8,0,0,0,0]]}", 0, 8, true },
        { "{\"knobs\":[[0,0,0,0,0],[9,0,0,0],[8,0,0,0,0]]}", 0, 8, true },
        { "{\"knobs\":[[0,0,0,0,0],[],[8,0,0,0,0]]}", 0, 8, true },
        { "{\"knobs\":[[0,0,0,0,0],[\"9\",0,0,0,0],[8,0,0,0,0]]}", 0, 8, true },
        { "{\"knobs\":[[0,0,0,0,0],[9,0,0,0,0,\"extra\"]]}\"", 9, 0, true },
    };

    // A case whose entry is too short, empty or holds a string skips just that position: knob 2
    // still gets 8 and take-over ends. Extra elements after the fifth are ignored, so knob 1 gets
    // 9.
    for (const auto& c : cases)
    {
        auto processor = makeBoundProcessor();
        processor->applyDeviceJson (c.text, unit->getAddress());

        EXPECT_FLOAT_EQ (valueOf (*processor, 1), c.knob1) << c.text;
        EXPECT_FLOAT_EQ (valueOf (*processor, 2), c.knob2) << c.text;
        EXPECT_EQ (!(bool)processor->apvts.state[PLUGIN_INIT], c.takeOverEnds) << c.text;
    }

    // A valid baseline from an address other than the unit's leaves the bound instance untouched.
    first->applyDeviceJson (knobsText (baseline()), "127.0.0.99");
    EXPECT_TRUE ((bool)first->apvts.state[PLUGIN_INIT]) << "another unit's data is ignored";
}

// The framework's JSON parser overflows on long numbers and recurses once per
// level: such texts are no data of a unit and are refused whole.
TEST_F (DeviceDataTest, NumbersAndNestingBeyondTheUnitsDataAreRefusedWhole)
{
    struct Case
    {
        juce::String text;
        float knob1;
        bool takeOverEnds;
    };

    // 2000 opening brackets closed by 2000 closing ones: well-formed text, but nested far deeper
    // than any datagram.
    const auto deep = juce::String::repeatedString ("[", 2000) + juce::String::repeatedString ("]", 2000);

    // Even the comp field in the first text is lost, because the whole text is refused. Of the
    // accepted texts, 1e2 gives knob 1 the value 100 and 25.5E-1 gives 2.55.
    const Case cases[] = {
        { "{\"knobs\": [[0,0,0,0,0],[99999999999999999999,0,0,0,0]], \"comp\": 1}", 0, false },
        { "{\"knobs\": [[0,0,0,0,0],[-99999999999999999999,0,0,0,0]]}", 0, false },
        { "{\"knobs\": [[0,0,0,0,0],[1e9999999999,0,0,0,0]]}", 0, false },
        { "{\"knobs\": [[0,0,0,0,0],[1.0000000000000000001,0,0,0,0]]}", 0, false },
        { "{\"knobs\": [[0,0,0,0,0],[9,0,0,0,0]," + deep + "]}", 0, false },
        // Digits inside strings are no numbers, and short exponents are fine.
        { "{\"knobs\": [[0,0,0,0,0],[1e2,0,0,0,\"99999999999999999999\"]]}", 100, true },
        { "{\"knobs\": [[0,0,0,0,0],[25.5E-1,0,0,0,0]]}", 2.55f, true },
    };

    for (const auto& c : cases)
    {
        auto processor = makeBoundProcessor();
        processor->applyDeviceJson (c.text, unit->getAddress());

        // Failure messages show only the first 80 characters, so the deep text does not flood the
        // output.
        EXPECT_FLOAT_EQ (valueOf (*processor, 1), c.knob1) << c.text.substring (0, 80);
        EXPECT_EQ (!(bool)processor->apvts.state[PLUGIN_INIT], c.takeOverEnds) << c.text.substring (0, 80);
    }
}

//==============================================================================
// Every blink reaches the unit, in order, then the saved value, and the Bypass
// parameter never moves while the unit's data reports every blink back. (The
// processor follows the unit's report of a blink and may send that value once
// more: a value may come twice in a row.)
TEST_F (DeviceDataTest, IdentifyBlinksTheUnitsBypassThenSendsTheSavedValueAndNeverMovesTheParameter)
{
    takeOver (*first);
    auto* bypass = first->apvts.getParameter ("0");
    // Bypass is set to 1 first, so the value identify must restore differs from the blink's last
    // value, 0.
    bypass->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (TestSupport::runMessageLoopUntil ([&] { return unit->getKnob (0) == 1.0f; }, 10000));
    unit->clearRequestLog();

    // Feeds the processor the unit's current state as a datagram, the way the unit reports every
    // blink back.
    auto streamUnitState = [&]
    { first->applyDeviceJson (TestSupport::datagramOf (*unit), unit->getAddress()); };

    TestSupport::HostReportCounter host (*first);
    const auto start = juce::Time::getMillisecondCounter();
    first->startIdentify();

    std::vector<float> expected;

    // Twenty blinks starting with on give 1, 0, …, ending on 0; the saved 1 follows.
    for (int blink = 1; blink <= 20; ++blink)
        expected.push_back (blink % 2 == 1 ? 1.0f : 0.0f);

    expected.push_back (1.0f);

    auto receivedBypassValues = [&]
    {
        std::vector<float> values;

        // Any position other than Bypass is recorded as -1, so the check that every value is 0 or
        // 1 catches it.
        for (const auto& request : knobRequests (*unit))
            for (const auto& [id, value] : request)
                values.push_back (id == "0" ? value : -1.0f);

        return values;
    };

    // The unit's data comes every 50 ms throughout; the blink has ended once
    // its whole time has passed and no request has come for a second.
    auto lastCount = (size_t)0;
    auto lastChange = juce::Time::getMillisecondCounter();

    // Stops once at least 6300 ms have passed since the start and the log has not grown for 1000
    // ms; the whole wait is capped at 60 s.
    ASSERT_TRUE (TestSupport::runMessageLoopUntil (
        [&]
        {
            streamUnitState();
            const auto count = knobRequests (*unit).size();
            const auto time = juce::Time::getMillisecondCounter();

            if (count != lastCount)
            {
                lastCount = count;
                lastChange = time;
            }

            return time - start >= 6300 && time - lastChange >= 1000;
        },
        60000));

    auto received = receivedBypassValues();
    EXPECT_TRUE (
        std::all_of (received.begin(), received.end(), [] (float v) { return v == 0.0f || v == 1.0f; }))
        << "only Bypass, only 0 and 1";

    // Repeats in a row are collapsed before comparing, since a reported blink may be sent once
    // more.
    received.erase (std::unique (received.begin(), received.end()), received.end());
    EXPECT_EQ (received, expected) << "each blink, in order, then the saved value";
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 6000u);
    EXPECT_FLOAT_EQ (valueOf (*first, 0), 1.0f);
    EXPECT_EQ (host.reports (0), 0) << "the Bypass parameter never changes";
    EXPECT_EQ (host.gestures (0), 0);
    EXPECT_FLOAT_EQ (unit->getKnob (0), 1.0f);
}

TEST_F (DeviceDataTest, ASecondIdentifyStopsTheFirst)
{
    // No take-over here, so Bypass is 0 and that is the value each run ends on.
    first->startIdentify();
    ASSERT_TRUE (TestSupport::runMessageLoopUntil ([&] { return knobRequests (*unit).size() >= 3; }, 5000));

    first->startIdentify();
    // The second run sends 21 requests of its own, so anything above that belongs to the cut-short
    // first run.
    ASSERT_TRUE (TestSupport::runMessageLoopUntil ([&] { return knobRequests (*unit).size() >= 24; }, 10000));
    TestSupport::runMessageLoopFor (700);

    const auto requests = knobRequests (*unit);
    // The first run must have reached between 3 and 5 requests before the restart.
    const auto firstRun = (int)requests.size() - 21;
    ASSERT_GE (firstRun, 3);
    ASSERT_LT (firstRun, 6);

    for (int i = 0; i < (int)requests.size(); ++i)
    {
        // Both runs follow one pattern by step: even steps 1, odd steps 0, and step 20, the
        // restore, 0. Map::at fails the test if a request lacks Bypass.
        const auto step = i < firstRun ? i : i - firstRun;
        const auto expected = step == 20 ? 0.0f : (step % 2 == 0 ? 1.0f : 0.0f);
        EXPECT_EQ (requests[(size_t)i].at ("0"), expected) << "request " << i;
    }
}

TEST_F (DeviceDataTest, IdentifyNeedsAUnit)
{
    // Clearing DEVICE_IP leaves the processor with no unit, so identify must send nothing within
    // 700 ms.
    first->apvts.state.setProperty (DEVICE_IP, juce::String(), nullptr);
    first->startIdentify();
    TestSupport::runMessageLoopFor (700);
    EXPECT_TRUE (knobRequests (*unit).empty());
}

// The blink belongs to the unit it began on. Bypass is off, so the unit's
// first blink (on) differs from where it must end; the instance lets go of
// the unit right after that blink.
TEST_F (DeviceDataTest, IdentifyStaysWithItsUnitAndAlwaysGivesItsBypassBack)
{
    // A second unit at another address, used to check that nothing of the blink reaches it.
    auto other = std::make_unique<Sim::SimulatedUnit> (TestSupport::quietUnitConfig ("127.0.0.3"));
    ASSERT_TRUE (other->start());

    // Collects Bypass values only; requests without position 0 are skipped.
    const auto bypassRequestsOf = [] (const Sim::SimulatedUnit& target)
    {
        std::vector<float> values;

        for (const auto& request : knobRequests (target))
            if (const auto bypass = request.find ("0"); bypass != request.end())
                values.push_back (bypass->second);

        return values;
    };

    const std::pair<const char*, std::function<void (YAV::PluginProcessor&)>> lettingGo[] = {
        { "another unit chosen",
          [&] (YAV::PluginProcessor& processor)
          {
              // Rebinds the processor to the other unit while the blink runs.
              processor.apvts.state.setProperty (HTTP_PORT, other->getHttpPort(), nullptr);
              processor.apvts.state.setProperty (DEVICE_IP, other->getAddress(), nullptr);
          } },
        { "the host bypassing",
          [] (YAV::PluginProcessor& processor)
          {
              juce::AudioBuffer<float> buffer (2, 64);
              juce::MidiBuffer midi;
              processor.processBlockBypassed (buffer, midi);
              // Bypassed processing lets go of the unit by emptying DEVICE_IP; the wait allows up
              // to 5000 ms for that.
              ASSERT_TRUE (TestSupport::runMessageLoopUntil (
                  [&] { return processor.apvts.state[DEVICE_IP].toString().isEmpty(); }, 5000));
          } },
    };

    for (const auto& [description, letGo] : lettingGo)
    {
        SCOPED_TRACE (description);
        // Reassigning first destroys the previous case's processor, so each case starts from a
        // fresh instance on the unit.
        first = makeBoundProcessor();
        takeOver (*first);
        ASSERT_EQ (unit->getKnob (0), 0.0f);
        other->clearRequestLog();

        first->startIdentify();
        // The first blink, on, has reached the unit before it is let go.
        ASSERT_TRUE (TestSupport::runMessageLoopUntil ([&] { return unit->getKnob (0) == 1.0f; }, 5000));
        letGo (*first);

        EXPECT_TRUE (TestSupport::runMessageLoopUntil ([&] { return unit->getKnob (0) == 0.0f; }, 5000))
            << "the unit is left blinking";
        TestSupport::runMessageLoopFor (1000);

        const auto received = bypassRequestsOf (*unit);
        ASSERT_FALSE (received.empty());
        EXPECT_EQ (received.back(), 0.0f);
        // At most four Bypass requests, with the last one 0: the blink stops soon after the unit
        // is let go, instead of running its twenty steps.
        EXPECT_LE (received.size(), 4u) << "the blink ended when the unit was let go of";
        EXPECT_EQ (unit->getKnob (0), 0.0f);
        EXPECT_TRUE (bypassRequestsOf (*other).empty()) << "nothing of the blink reaches another unit";
        EXPECT_FLOAT_EQ (valueOf (*first, 0), 0.0f);
    }
}
