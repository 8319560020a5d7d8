/*
 * Tests the device finder against simulated units and probe responders started inside a peer
 * network namespace. Each test starts its units inside the peer with runInPeer and runs findDevice
 * from another thread. It then checks the state tree and the log that FinderRig and
 * ScopedLogFolder expose. The fixture skips every test when PeerNetwork reports a problem.
 * TwoAnsweringUnits pairs two units that ignore discovery with one ProbeResponder that answers the
 * probe for both of them.
 */
#include <gtest/gtest.h>

#include "PeerNetwork.h"
#include "ProbeResponder.h"
#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "network/FinderRig.h"
#include "network/ScopedLogFolder.h"
#include "network/WorkerCall.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <thread>

using namespace StateIdentifiers;
using NamespaceTestSupport::PeerNetwork;
using NamespaceTestSupport::ProbeResponder;
using NetworkTestSupport::callOnWorker;
using NetworkTestSupport::FinderRig;
using NetworkTestSupport::ScopedLogFolder;

namespace
{
// Both the simulated units and every FinderRig use this port, so the finder's HTTP requests reach
// the units.
constexpr int unitHttpPort = 18080;
// Log entries name the source file that wrote them, and expected entries are built with these
// paths.
const juce::String finderSource ("yav_device_finder/DeviceFinder.cpp");
const juce::String broadcastSource ("yav_broadcast/Broadcast.cpp");

// Returns null when start fails, so tests can ASSERT_NE on the result. With answerDiscovery false,
// a ProbeResponder has to answer the probe instead.
std::unique_ptr<Sim::SimulatedUnit> startUnitInPeer (const juce::String& address, const juce::String& serial,
                                                     bool answerDiscovery)
{
    Sim::SimulatedUnitConfig config;
    config.address = address;
    config.httpPort = unitHttpPort;
    config.serial = serial;
    // The sweep test expects DEVICE_PORT to read back this value after binding.
    config.dataPort = 45300;
    config.streamIntervalMs = 0;
    config.answerDiscovery = answerDiscovery;

    auto unit = std::make_unique<Sim::SimulatedUnit> (config);
    bool started = false;
    // start runs inside the peer so that the unit's sockets belong to the peer namespace.
    PeerNetwork::get().runInPeer ([&] { started = unit->start(); });
    return started ? std::move (unit) : nullptr;
}

// Collects the serial of the first SERIAL_ARRAY_ITEM under each SERIAL_ARRAY child, in child
// order, and returns an empty array when there are none.
juce::StringArray serialArrayOf (const juce::ValueTree& state)
{
    juce::StringArray serials;

    for (const auto& child : state)
        if (child.hasType (SERIAL_ARRAY))
            serials.add (child.getChildWithName (SERIAL_ARRAY_ITEM)[SERIAL].toString());

    return serials;
}

/** Two units in the peer namespace, each answering the probe with its serial. */
struct TwoAnsweringUnits
{
    TwoAnsweringUnits()
        : first (startUnitInPeer (PeerNetwork::firstPeerAddress, "SNAAAAAAA1", false))
        , second (startUnitInPeer (PeerNetwork::secondPeerAddress, "SNBBBBBBB2", false))
    {
        // The responder is started only when both units came up; otherwise started stays false and
        // the test's ASSERT_TRUE fails.
        if (first != nullptr && second != nullptr)
            PeerNetwork::get().runInPeer ([&] { started = responder.start(); });
    }

    std::unique_ptr<Sim::SimulatedUnit> first, second;
    // Each entry ties a peer address to a reply carrying the serial of the unit at that address.
    ProbeResponder responder{
        { ProbeResponder::text (PeerNetwork::firstPeerAddress, "ORVELRC SNR: \"SNAAAAAAA1"),
          ProbeResponder::text (PeerNetwork::secondPeerAddress, "ORVELRC SNR: \"SNBBBBBBB2") }
    };
    bool started = false;
};

class FinderInNamespace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A non-empty problem means the namespace could not be set up, so the test is skipped
        // rather than failed.
        if (PeerNetwork::get().getProblem().isNotEmpty())
            GTEST_SKIP() << PeerNetwork::get().getProblem();
    }

    int findDevice()
    {
        // Runs the search through callOnWorker and hands back findDevice's result.
        return callOnWorker ([this] { return rig.finder->findDevice(); });
    }

    ScopedLogFolder logs;
    FinderRig rig{ unitHttpPort };
};
} // namespace

TEST_F (FinderInNamespace, ASweepPublishesTheUnitAndTheFinderBindsIt)
{
    auto unit = startUnitInPeer (PeerNetwork::firstPeerAddress, "SN00000042", true);
    ASSERT_NE (unit, nullptr);

    EXPECT_EQ (findDevice(), 1);

    const auto list = rig.state.getChildWithName (DEVICE_IP_LIST);
    ASSERT_EQ (list.getNumChildren(), 1);
    EXPECT_EQ (list.getChild (0)[DEVICE_IP].toString(), "10.77.0.2");
    EXPECT_EQ (list.getChild (0)[SERIAL].toString(), "SN00000042");

    EXPECT_EQ (rig.state[DEVICE_IP].toString(), "10.77.0.2");
    EXPECT_EQ (rig.state[SLAVE_CONNECTED_IP].toString(), "10.77.0.2");
    EXPECT_EQ (rig.state[SERIAL].toString(), "SN00000042");
    EXPECT_EQ ((int)rig.state[DEVICE_PORT], 45300);
    EXPECT_TRUE (rig.state[CONNECTION].isBool() && (bool)rig.state[CONNECTION]);
    EXPECT_FALSE ((bool)rig.state[DEVICE_FINDER]);
    EXPECT_EQ ((int)rig.state[DEVICE_FINDER_RESULT], 1);
    EXPECT_FALSE ((bool)rig.state[DEVICE_FINDER_SEARCHING]);
    // The whole log must equal these three entries in this order: the broadcast's start and end,
    // then the finder's report.
    EXPECT_EQ (logs.readLog(),
               ScopedLogFolder::entry (1, "Start Broadcast To All Interfaces", broadcastSource, 64) +
                   ScopedLogFolder::entry (1, "Ended Broadcast To All Interfaces", broadcastSource, 339) +
                   ScopedLogFolder::entry (35, " Mit Broadcast Device gefunden ", finderSource, 183));

    // The unit it bound is then confirmed at the stored address, without a sweep.
    EXPECT_EQ (findDevice(), 1);
    EXPECT_TRUE (
        logs.readLog().endsWith (ScopedLogFolder::entry (35, "Device gefunden ", finderSource, 160)));
}

TEST_F (FinderInNamespace, SeveralUnitsAreChosenByTheStoredSerial)
{
    const TwoAnsweringUnits units;
    ASSERT_TRUE (units.started);

    struct Case
    {
        const char* storedSerial;
        const char* chosenIp;
        juce::StringArray otherSerials;
    };

    const Case cases[] = {
        { "SNBBBBBBB2", "10.77.0.3", { "SNAAAAAAA1" } },
        { "SNZZZZZZZ9", "", { "SNAAAAAAA1", "SNBBBBBBB2" } },
        { "", "10.77.0.2", {} }, // the sweep adopts the first unit's serial
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.storedSerial);
        // A fresh rig per case keeps state from one case out of the next.
        FinderRig fresh{ unitHttpPort };
        fresh.state.setProperty (SERIAL, c.storedSerial, nullptr);

        EXPECT_EQ (callOnWorker ([&] { return fresh.finder->findDevice(); }), 1);
        EXPECT_EQ (fresh.state[DEVICE_IP].toString(), c.chosenIp);
        EXPECT_EQ (serialArrayOf (fresh.state), c.otherSerials);
        EXPECT_EQ ((int)fresh.state[DEVICE_FINDER_RESULT], 1);
        EXPECT_FALSE ((bool)fresh.state[DEVICE_FINDER_SEARCHING]);

        // A non-empty chosenIp marks a bound unit, and the wrong-serial alert is expected exactly
        // when nothing was bound.
        const auto chose = juce::String (c.chosenIp).isNotEmpty();
        EXPECT_EQ ((bool)fresh.state[SERIAL_ALERT_WRONG_SERIAL], !chose);

        if (chose)
            EXPECT_TRUE (fresh.state[CONNECTION].isBool() && (bool)fresh.state[CONNECTION]);
        else
            EXPECT_EQ (fresh.state[SERIAL].toString(), c.storedSerial);
    }
}

// An owner going away blocks the message thread while it waits for the
// search, so the writes the search waits for never land: once the owner has
// asked the client to stop, the search must not wait for them.
TEST_F (FinderInNamespace, ASearchAmongSeveralUnitsEndsOnceItsOwnerGoes)
{
    const TwoAnsweringUnits units;
    ASSERT_TRUE (units.started);
    // A serial that neither unit has keeps the search among several units, where it waits.
    rig.state.setProperty (SERIAL, "SNZZZZZZZ9", nullptr);

    auto recordedBoth = [this]
    {
        // deviceCount is read under listLock, the lock the broadcast side holds while recording.
        const juce::ScopedLock lock (rig.broadcast->listLock);
        return rig.broadcast->deviceCount == 2;
    };

    // This thread stands for the message thread, busy with the destruction.
    std::atomic<double> endedAt{ 0.0 };
    std::thread search (
        [&]
        {
            rig.finder->findDevice();
            endedAt = juce::Time::getMillisecondCounterHiRes();
        });

    // Polls every 5 ms, for up to 10 seconds, until both units are recorded.
    for (int waited = 0; !recordedBoth() && waited < 10000; waited += 5)
        juce::Thread::sleep (5);

    const auto askedAt = juce::Time::getMillisecondCounterHiRes();
    // Stands for the owner asking the client to stop: it sets the abort flag, then wakes every
    // pending wait.
    rig.broadcast->abortRequested = true;
    rig.tcpIp->abortAllWaits();
    search.join();

    ASSERT_TRUE (recordedBoth());
    // Each wait for the writes would last a second.
    EXPECT_LT (endedAt - askedAt, 1000.0);
    TestSupport::runMessageLoopFor (50);
}

TEST_F (FinderInNamespace, ASweepThatRecordsNothingFailsTheSearch)
{
    // Nothing in the peer answers, so the sweep records no unit and the search returns -1.
    EXPECT_EQ (findDevice(), -1);
    EXPECT_FALSE ((bool)rig.state[DEVICE_FINDER]);
    EXPECT_EQ ((int)rig.state[DEVICE_FINDER_RESULT], -1);
    EXPECT_FALSE ((bool)rig.state[DEVICE_FINDER_SEARCHING]);
}

TEST_F (FinderInNamespace, ASingleUnitThatCannotBeReachedIsNotBound)
{
    // The responder answers for the second address, where no unit serves HTTP.
    ProbeResponder responder (
        { ProbeResponder::text (PeerNetwork::secondPeerAddress, "ORVELRC: \"NOHTTP0000") });
    ASSERT_TRUE (PeerNetwork::get().runInPeer ([&] { EXPECT_TRUE (responder.start()); }));

    EXPECT_EQ (findDevice(), -1);
    // The address heard is kept in DEVICE_IP even though no unit is bound, and no finder result is
    // written.
    EXPECT_EQ (rig.state[DEVICE_IP].toString(), "10.77.0.3");
    EXPECT_FALSE (rig.state.hasProperty (DEVICE_FINDER_RESULT));
    EXPECT_FALSE ((bool)rig.state[DEVICE_FINDER_SEARCHING]);
}

TEST_F (FinderInNamespace, AWrongUnitAtTheStoredAddressIsForgottenBeforeTheSweep)
{
    auto unit = startUnitInPeer (PeerNetwork::firstPeerAddress, "SN00000042", false);
    ASSERT_NE (unit, nullptr);
    // With a short page the unit answers, but its page cannot yield the expected name or serial.
    unit->setHttpBehaviour (Sim::HttpBehaviour::shortPage);
    rig.state.setProperty (DEVICE_IP, PeerNetwork::firstPeerAddress, nullptr);

    EXPECT_EQ (findDevice(), -1);
    EXPECT_EQ (rig.state[DEVICE_IP].toString(), "");

    const auto log = logs.readLog();
    const auto wrongUnit = log.indexOf (ScopedLogFolder::entry (
        121,
        "Could load a ip and a device is answering but has not the right device name or "
        "serial number",
        finderSource, 399));
    // The wrong-unit entry must exist and must come before the sweep starts, showing the stored
    // address was rejected first.
    EXPECT_GT (wrongUnit, 0) << log;
    EXPECT_LT (wrongUnit, log.indexOf ("Start Broadcast To All Interfaces"));
    EXPECT_TRUE (log.contains (":::yav_device_finder/DeviceFinder.cpp:::449:::"));
    EXPECT_TRUE (log.contains (":::yav_device_finder/DeviceFinder.cpp:::86:::"));
}
