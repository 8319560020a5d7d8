#include <gtest/gtest.h>

#include "LinkUnits.h"
#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "network/FinderRig.h"
#include "network/WorkerCall.h"
#include "support/KnobRequestPairs.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironmentVariable.h"

#include <set>
#include <string>

// Under Wine, on a real link: the units are Linux programs on the far side of
// a veth pair, so discovery, binding and the stream go through Wine's Windows
// Sockets and IP Helper calls on a real interface rather than loopback, where
// Wine sends every datagram from 127.0.0.1.

using namespace StateIdentifiers;
using WineNamespaceTestSupport::LinkUnits;

namespace
{
constexpr int unitHttpPort = 18480;

/** A processor whose wall clock stands still until the test moves it, so
    that reconnect and sweep intervals pass when the test says. */
class ProcessorUnderTest : public YAV::PluginProcessor
{
public:
    void advanceClock (juce::int64 milliseconds) { now += milliseconds; }

protected:
    juce::int64 getWallClockMillis() const override { return now; }

    void askToDiscardSettings (const juce::String&, std::function<void (bool)>) override
    {
        ADD_FAILURE() << "asked to discard settings";
    }

private:
    juce::int64 now = 1000000;
};

juce::StringArray unitOptions (const juce::String& address, const juce::String& serial, int dataPort,
                               juce::StringArray more = {})
{
    more.addArray ({ "--address", address, "--http-port", juce::String (unitHttpPort), "--serial", serial,
                     "--data-port", juce::String (dataPort), "--discovery", "--beacons", "--beacon-address",
                     "10.77.0.255", "--beacon-interval", "250" });
    return more;
}

juce::var stateOf (const YAV::PluginProcessor& processor, const juce::Identifier& property)
{
    return processor.apvts.state[property];
}

bool isLinkRunning (const YAV::PluginProcessor& processor, const juce::String& ip)
{
    return (bool)stateOf (processor, CONNECTION) && (bool)stateOf (processor, UDP_CONNECTED) &&
           stateOf (processor, DEVICE_IP).toString() == ip;
}

float parameterValue (YAV::PluginProcessor& processor, int index)
{
    return processor.apvts.getRawParameterValue (juce::String (index))->load();
}

void setParameter (YAV::PluginProcessor& processor, int index, float value)
{
    auto* parameter = processor.apvts.getParameter (juce::String (index));
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs = 20000)
{
    return TestSupport::runMessageLoopUntil (condition, timeoutMs);
}

/** Runs the message loop with the processors' clocks moving 5 s every
    quarter second, so that each interval-driven attempt comes when allowed. */
bool waitWhileTimePasses (std::initializer_list<ProcessorUnderTest*> processors,
                          const std::function<bool()>& condition, int timeoutMs = 40000)
{
    for (int waited = 0; waited < timeoutMs; waited += 250)
    {
        if (TestSupport::runMessageLoopUntil (condition, 250))
            return true;

        for (auto* processor : processors)
            processor->advanceClock (5000);
    }

    return condition();
}

juce::String describeLink (const YAV::PluginProcessor& processor)
{
    return "connection " + stateOf (processor, CONNECTION).toString() + ", stream " +
           stateOf (processor, UDP_CONNECTED).toString() + ", unit " +
           stateOf (processor, DEVICE_IP).toString();
}

bool unitWasSent (const juce::String& unit, const juce::String& knob, float value)
{
    for (const auto& pairs : TestSupport::knobRequestPairs (LinkUnits::requestsOf (unit)))
        if (auto found = pairs.find (knob); found != pairs.end() && found->second == value)
            return true;

    return false;
}

/** Restores a session saved while the given unit was bound with one knob
    at a value: the instance binds that unit without a search. */
void restore (YAV::PluginProcessor& processor, const juce::String& serial, const juce::String& ip, int knob,
              float value)
{
    juce::XmlElement root ("ORVELRC");
    root.setAttribute ("SERIAL", serial);
    root.setAttribute ("DEVICE_IP", ip);
    auto* param = root.createNewChildElement ("PARAM");
    param->setAttribute ("id", juce::String (knob));
    param->setAttribute ("value", value);

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    processor.setStateInformation (block.getData(), (int)block.getSize());
}

/** Units started by a test end with it, whatever it asserted. */
class UnitsOnTheLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A missing link is a broken set-up, never a reason to skip.
        ASSERT_EQ (LinkUnits::getProblem(), juce::String());
    }

    void TearDown() override
    {
        for (const auto& name : started)
            LinkUnits::stop (name);
    }

    bool startUnit (const juce::String& name, const juce::StringArray& options)
    {
        started.addIfNotAlreadyThere (name);
        return LinkUnits::start (name, options);
    }

private:
    // Before any processor is built: it reads the unit's port once.
    TestSupport::ScopedEnvironmentVariable httpPort{ "YAV_DEVICE_HTTP_PORT", std::to_string (unitHttpPort) };
    juce::StringArray started;
};

using OnTheLink = UnitsOnTheLink;
} // namespace

// The broadcast probe goes out on the veth interface that IP Helper lists,
// and each answer is told apart by the address it came from.
TEST_F (OnTheLink, TheBroadcastProbeFindsTheUnitsAndTheStoredSerialChoosesOne)
{
    ASSERT_TRUE (startUnit ("a", unitOptions (LinkUnits::firstAddress, "SNAAAAAAA1", 45300)));
    ASSERT_TRUE (startUnit ("b", unitOptions (LinkUnits::secondAddress, "SNBBBBBBB2", 45300)));

    struct Case
    {
        const char* storedSerial;
        const char* chosenIp;
    };

    for (const auto& c :
         { Case{ "SNBBBBBBB2", LinkUnits::secondAddress }, Case{ "SNAAAAAAA1", LinkUnits::firstAddress } })
    {
        SCOPED_TRACE (c.storedSerial);
        NetworkTestSupport::FinderRig rig{ unitHttpPort };
        rig.state.setProperty (SERIAL, c.storedSerial, nullptr);

        EXPECT_EQ (NetworkTestSupport::callOnWorker ([&] { return rig.finder->findDevice(); }), 1);
        EXPECT_EQ (rig.state[DEVICE_IP].toString(), c.chosenIp);
        EXPECT_EQ ((int)rig.state[DEVICE_PORT], 45300);
        EXPECT_TRUE (rig.state[CONNECTION].isBool() && (bool)rig.state[CONNECTION]);
    }
}

// The whole path through the real sockets: found by its beacon or the probe,
// bound over HTTP, its stream taken by the UDP receiver, its hand on a knob
// followed, and a host value sent back to it.
TEST_F (OnTheLink, AnInstanceBindsTheUnitFollowsItsKnobAndSendsItsOwnValues)
{
    ASSERT_TRUE (startUnit ("a", unitOptions (LinkUnits::firstAddress, "ORV-LINK01", 19102,
                                              { "--knob", "4=123", "--turn", "2" })));

    ProcessorUnderTest processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

    ASSERT_TRUE (waitWhileTimePasses ({ &processor },
                                      [&] { return isLinkRunning (processor, LinkUnits::firstAddress); }));
    EXPECT_EQ (stateOf (processor, SERIAL).toString(), "ORV-LINK01");
    EXPECT_TRUE (waitFor ([&] { return parameterValue (processor, 4) == 123.0f; }));

    std::set<float> turned;
    EXPECT_TRUE (waitFor (
        [&]
        {
            turned.insert (parameterValue (processor, 2));
            return turned.size() >= 4;
        }))
        << "the knob the unit turns did not move the parameter";

    setParameter (processor, 5, 77.0f);
    EXPECT_TRUE (waitFor ([&] { return unitWasSent ("a", "5", 77.0f); }))
        << LinkUnits::requestsOf ("a").joinIntoString ("\n");
}

// Two instances, two units streaming to the same port: each keeps to the data
// of its own unit, which only the datagrams' real source addresses tell apart.
// One unit's hand turns a knob; the other instance must not follow it.
TEST_F (OnTheLink, TwoInstancesOnOnePortEachFollowTheirOwnUnit)
{
    ASSERT_TRUE (
        startUnit ("a", unitOptions (LinkUnits::firstAddress, "ORV-PAIR0A", 19104, { "--turn", "2" })));
    ASSERT_TRUE (startUnit ("b", unitOptions (LinkUnits::secondAddress, "ORV-PAIR0B", 19104)));

    ProcessorUnderTest first, second;
    restore (first, "ORV-PAIR0A", LinkUnits::firstAddress, 2, 10.0f);
    restore (second, "ORV-PAIR0B", LinkUnits::secondAddress, 2, 10.0f);
    std::unique_ptr<juce::AudioProcessorEditor> firstEditor (first.createEditorIfNeeded());
    std::unique_ptr<juce::AudioProcessorEditor> secondEditor (second.createEditorIfNeeded());

    ASSERT_TRUE (waitWhileTimePasses ({ &first, &second },
                                      [&]
                                      {
                                          return isLinkRunning (first, LinkUnits::firstAddress) &&
                                                 isLinkRunning (second, LinkUnits::secondAddress);
                                      }))
        << "first: " << describeLink (first) << "; second: " << describeLink (second);

    std::set<float> firstTurned, secondTurned;
    EXPECT_TRUE (waitFor (
        [&]
        {
            firstTurned.insert (parameterValue (first, 2));
            secondTurned.insert (parameterValue (second, 2));
            return firstTurned.size() >= 4;
        }))
        << "the turning unit's instance did not follow it";
    EXPECT_EQ (secondTurned, std::set<float>{ 10.0f })
        << "the other instance followed a unit it does not hold";
}

// A unit that stops streaming is reported lost and searched for; when it
// comes back it is bound again. An instance that goes just after its unit
// vanished does not wait for it.
TEST_F (OnTheLink, AUnitThatVanishesIsReportedLostAndBoundAgainWhenItReturns)
{
    const auto options = unitOptions (LinkUnits::firstAddress, "ORV-AWAY01", 19103);
    ASSERT_TRUE (startUnit ("a", options));

    auto processor = std::make_unique<ProcessorUnderTest>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_TRUE (waitWhileTimePasses ({ processor.get() },
                                      [&] { return isLinkRunning (*processor, LinkUnits::firstAddress); }));

    ASSERT_TRUE (LinkUnits::stop ("a"));
    ASSERT_TRUE (waitFor (
        [&] {
            return !(bool)stateOf (*processor, CONNECTION) &&
                   (bool)stateOf (*processor, DEVICE_FINDER_SEARCHING);
        }));
    EXPECT_FALSE ((bool)stateOf (*processor, UDP_CONNECTED));

    ASSERT_TRUE (startUnit ("a", options));
    ASSERT_TRUE (waitWhileTimePasses ({ processor.get() },
                                      [&] { return isLinkRunning (*processor, LinkUnits::firstAddress); }));

    ASSERT_TRUE (LinkUnits::stop ("a"));
    setParameter (*processor, 3, 77.0f);
    editor.reset();

    const auto start = juce::Time::getMillisecondCounter();
    processor.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 4500u);
}

// Every kind of wait an instance makes towards a unit that never answers is
// under way when it goes; it must not wait them out (three 5 s tries for a
// ping). How quickly it ends is measured by the benchmarks.
TEST_F (OnTheLink, AnInstanceGoesWhileItsWaitsOnASilentUnitAreUnderWay)
{
    const juce::String dropping (LinkUnits::droppingAddress);

    for (const int lifetimeMs : { 0, 1200 })
    {
        SCOPED_TRACE (lifetimeMs);
        auto processor = std::make_unique<ProcessorUnderTest>();
        auto& state = processor->apvts.state;
        state.setProperty (DEVICE_IP, dropping, nullptr);
        state.setProperty (UDP_CONNECTED, true, nullptr);
        state.setProperty (UDP_CONNECTED, false, nullptr);
        processor->connectToDevice (dropping);
        setParameter (*processor, 3, 77.0f);
        TestSupport::runMessageLoopFor (lifetimeMs);

        const auto start = juce::Time::getMillisecondCounter();
        processor.reset();
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 4500u);
    }
}
