#include <gtest/gtest.h>

#include "HostUnderTest.h"
#include "SimulatedUnitProcess.h"
#include "support/ScopedEnvironmentVariable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

// The plug-in in each of its formats, bound to a simulated unit (the
// orvel-sim-unit program, so that the host links none of the plug-in's code):
// what the host sets reaches the unit, and the unit's own moves reach the
// host, whatever the format carries them in.
//
// Binding needs an editor once, and an open editor searches by broadcast on
// every interface: these tests run only inside a private network, where CTest
// runs them as OrvelClapHostUnitTests.

namespace
{
constexpr int generousWaitMs = 20000;
const juce::String unitSerial ("ORV-2201");
const juce::String unitAddress ("127.0.0.1");

bool inPrivateNetwork()
{
    for (const auto& address : juce::IPAddress::getAllAddresses())
        if (!address.toString().startsWith ("127."))
            return false;

    return true;
}

int freeUdpPort()
{
    juce::DatagramSocket probe;
    return probe.bindToPort (0) ? probe.getBoundPort() : -1;
}

/** A plug-in format and how a host of it is made. */
struct FormatUnderTest
{
    const char* name;
    std::function<std::unique_ptr<HostUnderTest>()> makeHost;
};

void PrintTo (const FormatUnderTest& format, std::ostream* os)
{
    *os << format.name;
}

juce::File builtFile (const char* path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

using Report = HostUnderTest::Report;
using ParameterId = HostUnderTest::ParameterId;

class HostWithUnit : public ::testing::TestWithParam<FormatUnderTest>
{
protected:
    /** Starts the unit with extra options, then a plug-in instance whose
        restored state names that unit, and makes its editor. */
    void start (const juce::StringArray& unitOptions)
    {
        // Only a program started by hand outside a namespace skips here: every
        // CTest entry runs these cases in a namespace of their own and fails
        // on this message (FAIL_REGULAR_EXPRESSION), since CI provides one.
        if (!inPrivateNetwork())
            GTEST_SKIP() << "needs a private network namespace";

        juce::StringArray options{ "--address",         unitAddress,
                                   "--http-port",       "0",
                                   "--data-port",       juce::String (freeUdpPort()),
                                   "--data-target",     unitAddress,
                                   "--serial",          unitSerial,
                                   "--stream-interval", "50" };
        options.addArray (unitOptions);
        ASSERT_TRUE (unit.start (builtFile (ORVEL_SIM_UNIT_PATH).getFullPathName(), options));
        ASSERT_TRUE (waitFor ([&] { return unit.getHttpPort() > 0; })) << "the unit did not start";

        httpPort = std::make_unique<TestSupport::ScopedEnvironmentVariable> (
            "YAV_DEVICE_HTTP_PORT", std::to_string (unit.getHttpPort()));

        host = GetParam().makeHost();
        ASSERT_TRUE (host->getError().isEmpty()) << host->getError();
        const auto state = stateNamingTheUnit();
        ASSERT_FALSE (state.isEmpty()) << "the plug-in's own state was not found in the host's";
        ASSERT_TRUE (host->loadState (state));
        // What a restore tells the host (a VST3 host hears every parameter's
        // restored value) is the host's doing, not a report of the plug-in's.
        restored = host->getReports().size();
        ASSERT_TRUE (host->openEditor());
    }

    void TearDown() override
    {
        twin.reset();
        host.reset();
    }

    /** A second instance of the same format in this host, restored from the
        same state as the first, so bound to the same unit, its editor open. */
    void startTwin()
    {
        twin = GetParam().makeHost();
        ASSERT_TRUE (twin->getError().isEmpty()) << twin->getError();
        ASSERT_TRUE (twin->loadState (stateNamingTheUnit()));
        ASSERT_TRUE (twin->openEditor());
    }

    /** Runs both instances' hosts in turn (a CLAP host idles one plug-in at a
        time) until the condition holds or the generous time is up. */
    bool waitForBoth (const std::function<bool()>& condition, int timeoutMs = generousWaitMs) const
    {
        constexpr int sliceMs = 10;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

        for (;;)
        {
            if (host->idleUntil (condition, sliceMs) || twin->idleUntil (condition, sliceMs))
                return true;

            if ((int)(juce::Time::getMillisecondCounter() - end) >= 0)
                return false;
        }
    }

    /** start(), then waits until the plug-in has sent the unit its restored
        Release and gone quiet. */
    void startTakingReleaseOver (const juce::StringArray& unitOptions)
    {
        start (unitOptions);

        if (IsSkipped() || HasFatalFailure())
            return;

        const auto found = host->findParameter ("Release");
        ASSERT_TRUE (found.has_value());
        release = *found;
        ASSERT_TRUE (waitFor ([&] { return !requestedValues ("6").empty(); }))
            << "the plug-in never took the unit over";
        ASSERT_TRUE (waitForQuiet()) << "the take-over did not settle; " << describe (release);
    }

    /** The plug-in's own state with the unit's address and serial put in, as
        a session saved while bound to it would carry them. */
    juce::MemoryBlock stateNamingTheUnit() const
    {
        const auto saved = host->saveState();
        auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());

        if (xml == nullptr)
            return {};

        xml->setAttribute ("SERIAL", unitSerial);
        xml->setAttribute ("DEVICE_IP", unitAddress);

        juce::MemoryBlock state;
        juce::AudioProcessor::copyXmlToBinary (*xml, state);
        return state;
    }

    bool waitFor (const std::function<bool()>& condition) const
    {
        if (host != nullptr)
            return host->idleUntil (condition, generousWaitMs);

        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)generousWaitMs;

        while (!condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (20);
        }

        return true;
    }

    /** Waits until neither the unit nor the host has heard anything new from
        the plug-in for a while. */
    bool waitForQuiet() const { return waitForQuiet ({ host.get() }); }

    /** The same for several instances, each host run in turn. */
    bool waitForQuiet (const std::vector<HostUnderTest*>& hosts) const
    {
        constexpr juce::uint32 quietMs = 1500;
        const auto heardNow = [&]
        {
            std::vector<size_t> counts{ unit.getKnobRequests().size() };

            for (auto* each : hosts)
                counts.push_back (each->getReports().size());

            return counts;
        };
        auto heard = heardNow();
        auto since = juce::Time::getMillisecondCounter();
        const auto quiet = [&]
        {
            const auto now = heardNow();

            if (now != heard)
            {
                heard = now;
                since = juce::Time::getMillisecondCounter();
            }

            return juce::Time::getMillisecondCounter() - since >= quietMs;
        };

        return hosts.size() > 1 ? waitForBoth (quiet) : waitFor (quiet);
    }

    /** Runs the host's main thread for a while, whatever happens. */
    void idleFor (int ms) const
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)ms;
        host->idleUntil ([&] { return (int)(juce::Time::getMillisecondCounter() - end) >= 0; }, ms + 1000);
    }

    /** What the plug-in reported of one parameter by itself, as a host's
        automation lane would take it in. */
    struct ReportCount
    {
        int values = 0;
        int gestureBegins = 0;
    };

    /** The reports per parameter from the given one on; every parameter has
        an entry, reported or not. */
    std::map<ParameterId, ReportCount> countReports (size_t from) const
    {
        std::map<ParameterId, ReportCount> counts;

        for (const auto id : host->getParameters())
            counts[id] = {};

        const auto reports = host->getReports();

        for (auto i = from; i < reports.size(); ++i)
        {
            if (reports[i].kind == Report::Kind::value)
                ++counts[reports[i].parameter].values;
            else
                ++counts[reports[i].parameter].gestureBegins;
        }

        return counts;
    }

    std::vector<float> requestedValues (const juce::String& identifier) const
    {
        std::vector<float> values;

        for (const auto& request : unit.getKnobRequests())
            if (auto found = request.find (identifier); found != request.end())
                values.push_back (found->second);

        return values;
    }

    /** The values the plug-in reported of one parameter since the restore. */
    std::vector<double> reportedValues (ParameterId id) const
    {
        std::vector<double> values;
        const auto reports = host->getReports();

        for (auto i = restored; i < reports.size(); ++i)
            if (reports[i].kind == Report::Kind::value && reports[i].parameter == id)
                values.push_back (reports[i].value);

        return values;
    }

    /** Waits until the host has heard the parameter take at least `count`
        different values. */
    ::testing::AssertionResult waitForDifferentReports (ParameterId id, size_t count)
    {
        const auto heardEnough = [&]
        {
            const auto values = reportedValues (id);
            return std::set<double> (values.begin(), values.end()).size() >= count;
        };

        if (waitFor (heardEnough))
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "the host saw " << reportedValues (id).size() << " reports";
    }

    /** What the host and the unit saw of one parameter, for failure messages. */
    std::string describe (ParameterId id) const
    {
        juce::String text ("host reports:");

        for (const auto value : reportedValues (id))
            text << " " << value;

        text << "; unit requests:";

        for (const auto& request : unit.getKnobRequests())
            for (const auto& [identifier, value] : request)
                text << " " << identifier << "=" << value;

        return text.toStdString();
    }

    SimulatedUnitProcess unit;
    std::unique_ptr<TestSupport::ScopedEnvironmentVariable> httpPort;
    std::unique_ptr<HostUnderTest> host;
    std::unique_ptr<HostUnderTest> twin;
    size_t restored = 0;
    ParameterId release = 0;
};
} // namespace

// A hand on the unit turns Hi Boost (the unit's knob 7) up and down.
TEST_P (HostWithUnit, TheUnitsOwnKnobMovesReachTheHost)
{
    start ({ "--turn", "7" });

    if (IsSkipped() || HasFatalFailure())
        return;

    const auto hiBoost = host->findParameter ("Hi Boost");
    ASSERT_TRUE (hiBoost.has_value());

    EXPECT_TRUE (waitForDifferentReports (*hiBoost, 5)) << "of Hi Boost";

    const auto values = reportedValues (*hiBoost);
    ASSERT_FALSE (values.empty());
    EXPECT_EQ (host->getParameterValue (*hiBoost), values.back()) << "the host's last report is the value";

    for (const auto value : values)
        EXPECT_TRUE (value >= 0.0 && value <= 1.0) << value;
}

// A session restored while its unit is there takes the unit over: the
// restored values go to the unit first. A value the host sets once that is
// done follows them. (A host move during the take-over itself belongs to the
// host-state tests of the processor.)
TEST_P (HostWithUnit, AValueTheHostSetsReachesTheUnit)
{
    startTakingReleaseOver ({ "--knob", "6=40" });

    if (IsSkipped() || HasFatalFailure())
        return;

    const auto releaseRequests = [&] { return requestedValues ("6"); };
    EXPECT_EQ (releaseRequests().front(), 0.0f) << "the restored Release goes to the unit first";

    host->setParameterValue (release, 0.5);

    EXPECT_TRUE (waitFor ([&] { return std::abs (releaseRequests().back() - 127.5f) < 0.6f; }))
        << "no /knob? request with Release at 127.5; " << describe (release);
    EXPECT_NEAR (host->getParameterValue (release), 0.5, 1.0e-4);
}

// A hand on the unit turns Threshold (knob 2) through many values: the host
// hears of Threshold alone. A DAW in touch or latch mode writes every lane it
// hears of, so a report of an unchanged parameter is an edit of its own.
TEST_P (HostWithUnit, AKnobTheUnitTurnsIsTheOnlyOneReported)
{
    start ({ "--turn", "2" });

    if (IsSkipped() || HasFatalFailure())
        return;

    const auto threshold = host->findParameter ("Threshold");
    ASSERT_TRUE (threshold.has_value());

    EXPECT_TRUE (waitForDifferentReports (*threshold, 10)) << "of Threshold";

    // The data that carried the last of those values carried every other
    // control too; give the plug-in time to have answered it.
    idleFor (500);

    for (const auto& [id, count] : countReports (restored))
    {
        if (id == *threshold)
            continue;

        EXPECT_EQ (count.values, 0) << "parameter " << id;
        EXPECT_EQ (count.gestureBegins, 0) << "parameter " << id;
    }
}

// A session saved while bound, restored while still bound (a DAW going back
// to an earlier version of the song): the restored Release goes to the unit
// and stays the host's value; the unit's own values do not win it back.
TEST_P (HostWithUnit, ARestoreWhileBoundSendsTheRestoredValueToTheUnit)
{
    startTakingReleaseOver ({ "--knob", "6=40" });

    if (IsSkipped() || HasFatalFailure())
        return;

    const auto unitHas = [&] (float value)
    {
        const auto values = requestedValues ("6");
        return !values.empty() && values.back() == value;
    };

    host->setParameterValue (release, 51.0 / 255.0);
    ASSERT_TRUE (waitFor ([&] { return unitHas (51.0f); })) << describe (release);
    ASSERT_TRUE (waitForQuiet()) << describe (release);
    const auto saved = host->saveState();

    host->setParameterValue (release, 204.0 / 255.0);
    ASSERT_TRUE (waitFor ([&] { return unitHas (204.0f); })) << describe (release);
    ASSERT_TRUE (waitForQuiet()) << describe (release);

    ASSERT_TRUE (host->loadState (saved));
    EXPECT_TRUE (waitFor ([&] { return unitHas (51.0f); }))
        << "the restored Release never reached the unit; " << describe (release);
    ASSERT_TRUE (waitForQuiet()) << describe (release);
    EXPECT_NEAR (host->getParameterValue (release), 51.0 / 255.0, 1.0e-6) << describe (release);
    EXPECT_TRUE (unitHas (51.0f)) << "the unit was sent something after the restored value; "
                                  << describe (release);
}

// The host ramps Release up, one step every 20 ms, while the unit's data
// (every 50 ms) still carries the values before: the plug-in never reports
// Release with anything but the host's last value, and the unit ends at the
// last step.
TEST_P (HostWithUnit, ASlowHostRampIsNeverPulledBack)
{
    startTakingReleaseOver ({ "--knob", "6=40" });

    if (IsSkipped() || HasFatalFailure())
        return;

    constexpr int steps = 60;
    const auto stepValue = [] (int step) { return (100.0 + step) / 255.0; };
    const auto rampStart = host->getReports().size();
    auto checked = rampStart;
    auto hostValue = host->getParameterValue (release);

    const auto expectNoPullBack = [&]
    {
        const auto reports = host->getReports();

        for (; checked < reports.size(); ++checked)
        {
            if (reports[checked].kind == Report::Kind::value && reports[checked].parameter == release)
            {
                EXPECT_NEAR (reports[checked].value, hostValue, 1.0e-6)
                    << "Release pulled back away from the host's " << hostValue * 255.0;
            }
        }
    };

    for (int step = 1; step <= steps; ++step)
    {
        hostValue = stepValue (step);
        host->setParameterValue (release, hostValue);
        expectNoPullBack();
        idleFor (20);
        expectNoPullBack();
    }

    const auto last = (float)(100 + steps);
    EXPECT_TRUE (waitFor (
        [&]
        {
            const auto values = requestedValues ("6");
            return !values.empty() && values.back() == last;
        }))
        << "the last step never reached the unit; " << describe (release);
    ASSERT_TRUE (waitForQuiet()) << describe (release);
    expectNoPullBack();
    EXPECT_NEAR (host->getParameterValue (release), stepValue (steps), 1.0e-6);

    for (const auto& [id, count] : countReports (rampStart))
    {
        EXPECT_EQ (count.gestureBegins, 0) << "parameter " << id << "; the host moved Release itself";

        if (id != release)
        {
            EXPECT_EQ (count.values, 0) << "parameter " << id;
        }
    }
}

// The unit holds Release at 40 under its manual override and never moves it;
// the host automates Release meanwhile. The unit refuses each point, and the
// plug-in, showing the unit's value, answers none of them with a report: at
// most one, when it takes the unit's held value over.
TEST_P (HostWithUnit, AnOverriddenKnobUnderAutomationIsNotAnsweredPerPoint)
{
    startTakingReleaseOver ({ "--knob", "6=40", "--override", "6" });

    if (IsSkipped() || HasFatalFailure())
        return;

    ASSERT_TRUE (
        waitFor ([&] { return std::abs (host->getParameterValue (release) - 40.0 / 255.0) < 1.0e-6; }))
        << "the host never heard of the held value; " << describe (release);
    ASSERT_TRUE (waitForQuiet()) << "the take-over did not settle; " << describe (release);

    constexpr int points = 40;
    const auto automationStart = host->getReports().size();
    const auto requestsBefore = requestedValues ("6").size();

    for (int point = 0; point < points; ++point)
    {
        host->setParameterValue (release, (100.0 + point) / 255.0);
        idleFor (20);
    }

    EXPECT_TRUE (waitFor ([&] { return requestedValues ("6").size() > requestsBefore; }))
        << "the automation never reached the unit; " << describe (release);
    ASSERT_TRUE (waitForQuiet()) << describe (release);

    const auto counts = countReports (automationStart);
    EXPECT_LE (counts.at (release).values, 1) << describe (release);
    EXPECT_LE (counts.at (release).gestureBegins, 1);

    for (const auto& [id, count] : counts)
    {
        if (id != release)
        {
            EXPECT_EQ (count.values + count.gestureBegins, 0) << "parameter " << id;
        }
    }
}

// Two instances in one host, both editors open (each searching the network,
// each listening to the unit's data on the one port), both bound to one unit.
// What the host sets on the first reaches the unit, whose data carries it
// back: the second follows within a few of the unit's 50 ms data periods,
// change after change.
TEST_P (HostWithUnit, TwoInstancesOnOneUnitFollowEachOther)
{
    start ({ "--knob", "3=30" });

    if (IsSkipped() || HasFatalFailure())
        return;

    startTwin();

    if (HasFatalFailure())
        return;

    const auto lowFreq = host->findParameter ("Low Freq");
    const auto twinLowFreq = twin->findParameter ("Low Freq");
    ASSERT_TRUE (lowFreq.has_value() && twinLowFreq.has_value());

    // Both take the unit over with the restored values before anything else.
    ASSERT_TRUE (waitForBoth ([&] { return requestedValues ("3").size() >= 2; }))
        << "the instances never took the unit over; " << describe (*lowFreq);
    ASSERT_TRUE (waitForQuiet ({ host.get(), twin.get() }))
        << "the take-overs did not settle; " << describe (*lowFreq);

    constexpr int followWithinMs = 3000;

    for (const auto unitValue : { 42.0f, 51.0f })
    {
        const auto value = unitValue / 255.0;
        host->setParameterValue (*lowFreq, value);

        ASSERT_TRUE (waitForBoth (
            [&]
            {
                const auto values = requestedValues ("3");
                return !values.empty() && values.back() == unitValue;
            }))
            << "Low Freq " << unitValue << " never reached the unit; " << describe (*lowFreq);
        EXPECT_TRUE (
            waitForBoth ([&] { return std::abs (twin->getParameterValue (*twinLowFreq) - value) < 1.0e-6; },
                         followWithinMs))
            << "the second instance stayed at " << twin->getParameterValue (*twinLowFreq) * 255.0
            << " while the unit has " << unitValue << "; " << describe (*lowFreq);
        EXPECT_NEAR (host->getParameterValue (*lowFreq), value, 1.0e-6) << describe (*lowFreq);

        ASSERT_TRUE (waitForQuiet ({ host.get(), twin.get() })) << describe (*lowFreq);
        const auto sent = requestedValues ("3");
        EXPECT_EQ (std::count (sent.begin(), sent.end(), unitValue), 1)
            << "the second instance sends what it follows back to the unit; " << describe (*lowFreq);
        EXPECT_NEAR (twin->getParameterValue (*twinLowFreq), value, 1.0e-6) << "and stays there";
    }
}

INSTANTIATE_TEST_SUITE_P (
    Formats, HostWithUnit,
    ::testing::Values (
        FormatUnderTest{ "CLAP", [] { return makeClapHostUnderTest (builtFile (ORVEL_CLAP_PLUGIN_PATH)); } },
        FormatUnderTest{
            "VST3",
            [] { return makePluginInstanceHostUnderTest ("VST3", builtFile (ORVEL_VST3_PLUGIN_PATH)); } },
        FormatUnderTest{
            "VST",
            [] { return makePluginInstanceHostUnderTest ("VST", builtFile (ORVEL_VST2_PLUGIN_PATH)); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
