/*
 * Runs a YAV::Broadcast sweep against a ProbeResponder in the peer network namespace, then checks
 * two things: what the sweep records in its own lists (ipList, serialList, deviceCount) and what
 * it publishes into the ValueTree state under DEVICE_IP_LIST. Each BroadcastSweep test starts the
 * responder in the peer namespace and runs broadcastToAllInterfaces on a worker through
 * callOnWorker. It then compares recorded() with published() and checks the CONNECTION, BROADCAST
 * and DEVICE_COUNT properties. ScopedLocalAddress adds local addresses to give the sweep more
 * interfaces, which is how probe counts and the time spent per silent interface are measured. The
 * log folder shows whether a sweep wrote both its start and end entries, or only the start one.
 */
#include <gtest/gtest.h>

#include "PeerNetwork.h"
#include "ProbeResponder.h"
#include "StateIdentifiers.h"
#include "network/ScopedLogFolder.h"
#include "network/WorkerCall.h"
#include "support/MessageLoop.h"
#include "yav_broadcast/Broadcast.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

using namespace StateIdentifiers;
using NamespaceTestSupport::PeerNetwork;
using NamespaceTestSupport::ProbeResponder;
using NetworkTestSupport::callOnWorker;
using NetworkTestSupport::ScopedLogFolder;

namespace
{
const juce::String broadcastSource ("yav_broadcast/Broadcast.cpp");
// The two log lines that a sweep reaching its end writes, built the way ScopedLogFolder produces
// them so that readLog() can be compared with their concatenation as one string.
const auto startEntry = ScopedLogFolder::entry (1, "Start Broadcast To All Interfaces", broadcastSource, 64);
const auto endEntry = ScopedLogFolder::entry (1, "Ended Broadcast To All Interfaces", broadcastSource, 339);

ProbeResponder::Answer fromFirstPeer (const juce::String& text)
{
    // The tests expect answers sent this way to be recorded under 10.77.0.2.
    return ProbeResponder::text (PeerNetwork::firstPeerAddress, text);
}

// An extra address on this side's end of the link, for as long as a test needs it.
struct ScopedLocalAddress
{
    // The address is added at construction; added stays false when PeerNetwork could not add it,
    // so tests assert on it before relying on the extra interface.
    explicit ScopedLocalAddress (juce::String c)
        : cidr (std::move (c))
    {
        added = PeerNetwork::get().addLocalAddress (cidr);
    }
    // Removes the address whether or not it was added, so a test that stops midway still leaves
    // the link as it found it.
    ~ScopedLocalAddress() { PeerNetwork::get().removeLocalAddress (cidr); }
    juce::String cidr;
    bool added = false;
};

class BroadcastSweep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skips rather than fails when the peer network could not be set up on this machine.
        if (PeerNetwork::get().getProblem().isNotEmpty())
            GTEST_SKIP() << PeerNetwork::get().getProblem();

        // DEVICE_NAME is set before Broadcast is built with the same name and the address of
        // state, which the broadcast then reads and writes.
        state.setProperty (DEVICE_NAME, "ORVELRC", nullptr);
        broadcast = std::make_unique<YAV::Broadcast> ("ORVELRC", &state);
    }

    int sweepWith (std::vector<ProbeResponder::Answer> answers)
    {
        // The responder lives only for this call: it starts in the peer namespace and answers one
        // sweep's probes. Its probe count and its last target and source are copied into the
        // fixture before it is destroyed at return.
        ProbeResponder responder (std::move (answers));
        EXPECT_TRUE (PeerNetwork::get().runInPeer ([&] { EXPECT_TRUE (responder.start()); }));
        const auto result = sweep();
        probesSeen = responder.getProbeCount();
        lastProbeTarget = responder.getLastProbeTarget();
        lastProbeSource = responder.getLastProbeSource();
        return result;
    }

    int sweep()
    {
        // callOnWorker runs the sweep off the test thread and hands back its result; the tests
        // expect 1 for a sweep that ran and -1 when there was no interface.
        return callOnWorker ([this] { return broadcast->broadcastToAllInterfaces(); });
    }

    /** "address serial" of each unit the last sweep recorded. */
    juce::StringArray recorded() const
    {
        // Reads the lists under listLock, the lock the broadcast keeps over ipList, serialList and
        // deviceCount while its probe job fills them.
        const juce::ScopedLock sl (broadcast->listLock);
        juce::StringArray units;

        for (int i = 0; i < broadcast->deviceCount; ++i)
            units.add (broadcast->ipList[i] + " " + broadcast->serialList[i]);

        return units;
    }

    /** "address serial" of each entry of the state's device list. */
    juce::StringArray published() const
    {
        juce::StringArray units;

        // Each child must be a DEVICE_IP tree with exactly two properties, DEVICE_IP and SERIAL;
        // any extra property the sweep wrote would show here.
        for (const auto& entry : state.getChildWithName (DEVICE_IP_LIST))
        {
            EXPECT_EQ (entry.getType(), DEVICE_IP);
            EXPECT_EQ (entry.getNumProperties(), 2);
            units.add (entry[DEVICE_IP].toString() + " " + entry[SERIAL].toString());
        }

        return units;
    }

    void putOldEntryIntoTheList()
    {
        // A marker entry that lets a test tell whether a sweep replaced, emptied or left alone the
        // published list.
        juce::ValueTree old (DEVICE_IP);
        old.setProperty (DEVICE_IP, "10.0.0.99", nullptr);
        old.setProperty (SERIAL, "OLD0000000", nullptr);
        state.getChildWithName (DEVICE_IP_LIST).appendChild (old, nullptr);
    }

    ScopedLogFolder logs;
    // Declared before broadcast, so it is destroyed after it; the Broadcast holds this member's
    // address for its whole life.
    juce::ValueTree state{ "ORVELRC" };
    std::unique_ptr<YAV::Broadcast> broadcast;
    int probesSeen = 0;
    juce::String lastProbeTarget, lastProbeSource;
};
} // namespace

TEST_F (BroadcastSweep, RecordsRepliesThatNameTheDeviceAsAWholeWord)
{
    // A serial is already stored, so no reply's serial is adopted and foundIp stays empty.
    state.setProperty (SERIAL, "KEEP", nullptr);

    // The embedded NUL ends the reply as text, so AFTERZERO is never read; subtracting 1 from
    // sizeof drops only the array's own terminator and keeps the embedded one.
    const char zeroCut[] = "ORVELRC: \"ZEROCUT\0ORVELRC: \"AFTERZERO0";
    const auto first = fromFirstPeer ("Orvel ORVELRC SNR: \"SN00000001");

    // The first three replies are rejected: a letter before the name, a digit after it, and
    // lowercase. The reply sent twice is recorded only once.
    EXPECT_EQ (sweepWith ({
                   fromFirstPeer ("xORVELRC: \"LETTERBEF0"),
                   fromFirstPeer ("ORVELRC2: \"DIGITAFTER"),
                   fromFirstPeer ("orvelrc: \"LOWERCASE0"),
                   first,
                   fromFirstPeer ("ORVELRC-unit: \"ABCDEFGHIJKLMN"),
                   fromFirstPeer ("ORVELRC no colon at all"),
                   fromFirstPeer ("(ORVELRC): \"AB"),
                   first,
                   { PeerNetwork::firstPeerAddress, juce::MemoryBlock (zeroCut, sizeof (zeroCut) - 1) },
               }),
               1);

    // Serials are cut to ten characters (ABCDEFGHIJKLMN gives ABCDEFGHIJ), and a shorter one such
    // as AB is kept whole. A reply with no colon and quote still yields ten characters taken from
    // inside its text.
    const juce::StringArray expected{ "10.77.0.2 SN00000001", "10.77.0.2 ABCDEFGHIJ", "10.77.0.2 VELRC no c",
                                      "10.77.0.2 AB", "10.77.0.2 ZEROCUT" };
    EXPECT_EQ (recorded(), expected);
    EXPECT_EQ (published(), expected);
    // Five units are both recorded and published; CONNECTION is set as the int 1, and BROADCAST is
    // cleared again once the sweep is over.
    EXPECT_EQ ((int)state[DEVICE_COUNT], 5);
    EXPECT_TRUE (state[CONNECTION].isInt() && (int)state[CONNECTION] == 1);
    EXPECT_FALSE ((bool)state[BROADCAST]);
    EXPECT_EQ (state[SERIAL].toString(), "KEEP");
    EXPECT_TRUE (broadcast->foundIp.isEmpty());
    EXPECT_EQ (logs.readLog(), startEntry + endEntry);
}

TEST_F (BroadcastSweep, AdoptsTheFirstRecordedSerialOnlyWhileNoneIsStored)
{
    const std::vector<ProbeResponder::Answer> answers{
        fromFirstPeer ("ORVELRC: \"FIRST00001"),
        ProbeResponder::text (PeerNetwork::secondPeerAddress, "ORVELRC: \"SECOND0002"),
    };

    // With no SERIAL stored, the serial of the first recorded unit is adopted and that unit's
    // address becomes foundIp.
    EXPECT_EQ (sweepWith (answers), 1);
    EXPECT_EQ (recorded(), juce::StringArray ("10.77.0.2 FIRST00001", "10.77.0.3 SECOND0002"));
    EXPECT_EQ (state[SERIAL].toString(), "FIRST00001");
    EXPECT_EQ (broadcast->foundIp, "10.77.0.2");

    // Once a serial is stored, a later sweep keeps it, and it leaves foundIp as the earlier sweep
    // set it even though only the second unit answers.
    state.setProperty (SERIAL, "STORED0000", nullptr);
    EXPECT_EQ (sweepWith ({ ProbeResponder::text (PeerNetwork::secondPeerAddress, "ORVELRC: \"SECOND0002") }),
               1);
    EXPECT_EQ (recorded(), juce::StringArray ("10.77.0.3 SECOND0002"));
    EXPECT_EQ (state[SERIAL].toString(), "STORED0000");
    EXPECT_EQ (broadcast->foundIp, "10.77.0.2");
}

TEST_F (BroadcastSweep, TwoInterfacesInOneSubnetProbeTwiceAndRecordTheUnitOnce)
{
    // A second address in the peer's /24, so both local interfaces share the broadcast address
    // 10.77.0.255.
    ScopedLocalAddress second ("10.77.0.9/24");
    ASSERT_TRUE (second.added);

    EXPECT_EQ (sweepWith ({ fromFirstPeer ("ORVELRC: \"TWICE00001") }), 1);
    // One probe per interface reaches the responder, yet the unit that answered both probes is
    // recorded once.
    EXPECT_EQ (probesSeen, 2);
    EXPECT_EQ (lastProbeTarget, "10.77.0.255:4029");
    EXPECT_EQ (lastProbeSource, "10.77.0.1:4028") << "units answer to the probe's own port";
    EXPECT_EQ (recorded(), juce::StringArray ("10.77.0.2 TWICE00001"));
    EXPECT_EQ (published(), juce::StringArray ("10.77.0.2 TWICE00001"));
}

TEST_F (BroadcastSweep, ADatagramLongerThan511BytesEndsTheProbeAsFailed)
{
    struct Case
    {
        int size;
        bool probeSucceeds;
    };

    // 511 bytes is the longest answer a probe accepts; 512 and 600 make it end as failed.
    for (const auto& c : { Case{ 511, true }, Case{ 512, false }, Case{ 600, false } })
    {
        SCOPED_TRACE (c.size);
        // Each case starts with no CONNECTION and only the marker entry published, so a failed
        // probe shows as the marker still being there.
        state.removeProperty (CONNECTION, nullptr);
        state.getChildWithName (DEVICE_IP_LIST).removeAllChildren (nullptr);
        putOldEntryIntoTheList();

        // Pads with spaces to exactly c.size bytes; the assertion checks the length in UTF-8
        // bytes, which is what the limit counts.
        const auto big = juce::String ("ORVELRC: \"BIG0000001").paddedRight (' ', c.size);
        ASSERT_EQ ((int)big.getNumBytesAsUTF8(), c.size);

        EXPECT_EQ (sweepWith ({ fromFirstPeer ("ORVELRC: \"SMALL00001"), fromFirstPeer (big) }), 1);

        if (c.probeSucceeds)
        {
            // On success both answers are recorded and published, and the ten-character serial
            // leaves the padding out.
            EXPECT_EQ (recorded(), juce::StringArray ("10.77.0.2 SMALL00001", "10.77.0.2 BIG0000001"));
            EXPECT_EQ (published(), recorded());
            EXPECT_EQ ((int)state[CONNECTION], 1);
        }
        else
        {
            // On failure the answer read before the long one stays in the broadcast's own lists,
            // but nothing is published and CONNECTION is never set.
            EXPECT_EQ (recorded(), juce::StringArray ("10.77.0.2 SMALL00001"));
            EXPECT_EQ (published(), juce::StringArray ("10.0.0.99 OLD0000000"));
            EXPECT_FALSE (state.hasProperty (CONNECTION));
        }

        EXPECT_FALSE ((bool)state[BROADCAST]);
    }
}

// A preset load gives the state a new tree, holding a copy of the list.
TEST_F (BroadcastSweep, TheListKeepsFollowingTheSweepsAfterTheStateIsReplaced)
{
    EXPECT_EQ (sweepWith ({ fromFirstPeer ("ORVELRC: \"FIRST00001") }), 1);
    ASSERT_EQ (published(), juce::StringArray ("10.77.0.2 FIRST00001"));

    // Puts a fresh copy into the member whose address the broadcast holds, as a preset load would;
    // later sweeps must write into this new tree.
    state = state.createCopy();

    EXPECT_EQ (sweepWith ({ fromFirstPeer ("ORVELRC: \"SECOND0001") }), 1);
    EXPECT_EQ (published(), juce::StringArray ("10.77.0.2 SECOND0001"));
    // The sweep replaces the copied list instead of adding a second DEVICE_IP_LIST beside it.
    EXPECT_EQ (state.getNumChildren(), 1) << "one list, the one the menu reads";
}

TEST_F (BroadcastSweep, AnswersFromOtherEquipmentEmptyTheList)
{
    putOldEntryIntoTheList();

    // An answer that does not name the device counts as a sweep that found no units: the marker
    // entry is removed, DEVICE_COUNT becomes 0 and CONNECTION is still set to 1.
    EXPECT_EQ (sweepWith ({ fromFirstPeer ("SOMETHING ELSE: \"XXXXXXXXXX") }), 1);
    EXPECT_EQ ((int)state[DEVICE_COUNT], 0);
    EXPECT_EQ ((int)state[CONNECTION], 1);
    EXPECT_TRUE (published().isEmpty());
}

TEST_F (BroadcastSweep, SilentInterfacesTakeASecondEachAndLeaveTheListAlone)
{
    // Together with the peer link this makes two interfaces. No responder runs, so each probe
    // waits its full second, at least 2000 ms in all.
    ScopedLocalAddress second ("10.78.0.1/24");
    ASSERT_TRUE (second.added);
    putOldEntryIntoTheList();

    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ (sweep(), 1);

    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 2000u);
    // Silence differs from an answer by other equipment: the marker stays published and CONNECTION
    // is left unset.
    EXPECT_EQ ((int)state[DEVICE_COUNT], 0);
    EXPECT_FALSE (state.hasProperty (CONNECTION));
    EXPECT_FALSE ((bool)state[BROADCAST]);
    EXPECT_EQ (published(), juce::StringArray ("10.0.0.99 OLD0000000"));
    EXPECT_EQ (logs.readLog(), startEntry + endEntry);
}

TEST_F (BroadcastSweep, WithoutAnInterfaceTheSweepFailsAndEmptiesTheList)
{
    putOldEntryIntoTheList();
    int result = 0;

    // In a namespace with no interface the sweep returns -1, empties the list and writes only the
    // start log entry.
    PeerNetwork::runInEmptyNamespace ([&] { result = broadcast->broadcastToAllInterfaces(); });
    TestSupport::runMessageLoopFor (100);

    EXPECT_EQ (result, -1);
    EXPECT_TRUE (published().isEmpty());
    EXPECT_FALSE ((bool)state[BROADCAST]);
    EXPECT_EQ (logs.readLog(), startEntry);
}

TEST_F (BroadcastSweep, AbortEndsTheWaitButNotTheProbes)
{
    ScopedLocalAddress second ("10.78.0.1/24");
    ScopedLocalAddress third ("10.79.0.1/24");
    ASSERT_TRUE (second.added && third.added);

    // Zero means the sweep is still running. The abort comes after about 300 ms, so a finished
    // sweep stores a value well above zero.
    std::atomic<juce::uint32> returnedAfter{ 0 };
    std::thread sweeper (
        [&]
        {
            const auto started = juce::Time::getMillisecondCounter();
            broadcast->broadcastToAllInterfaces();
            returnedAfter = juce::Time::getMillisecondCounter() - started;
        });

    TestSupport::runMessageLoopFor (300);
    // Set while the first of three silent probes is still waiting; the sweep must return early and
    // still write its end log entry.
    broadcast->abortRequested = true;
    TestSupport::runMessageLoopUntil ([&] { return returnedAfter > 0; }, 10000);
    sweeper.join();

    // Three silent probes would take three seconds.
    EXPECT_LT (returnedAfter.load(), 2000u);
    EXPECT_EQ (logs.readLog(), startEntry + endEntry);
}

// The owner asks for the abort as it goes; a sweep that its pool had already
// taken up but not yet begun must not start waiting afresh.
TEST_F (BroadcastSweep, ASweepBegunAfterTheAbortDoesNotWait)
{
    ScopedLocalAddress second ("10.78.0.1/24");
    ScopedLocalAddress third ("10.79.0.1/24");
    ASSERT_TRUE (second.added && third.added);

    // With three interfaces, a sweep that waited would take about three seconds; the flag is set
    // first, yet the call still returns 1.
    broadcast->abortRequested = true;

    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ (broadcast->broadcastToAllInterfaces(), 1);

    // A single silent probe waits a second for its first answer.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 1000u);
}

// Equipment that never stops answering must not hold the probe thread, and
// with it the sweep, for ever.
TEST_F (BroadcastSweep, AnAnswerWithoutEndStillEndsTheProbe)
{
    // This responder keeps answering, so the probe must end on its own; 30000 ms is a generous
    // bound for that.
    ProbeResponder responder ({ fromFirstPeer ("ORVELRC: \"CHATTY0001") }, 100);
    ASSERT_TRUE (PeerNetwork::get().runInPeer ([&] { EXPECT_TRUE (responder.start()); }));

    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ (sweep(), 1);

    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 30000u);
    EXPECT_EQ (recorded(), juce::StringArray ("10.77.0.2 CHATTY0001"));
    EXPECT_EQ ((int)state[CONNECTION], 1);
}

// Anyone can answer the probe. Bytes that are not strictly valid UTF-8
// (overlong forms, a sequence cut short, surrogates) are taken one character
// per byte, so that no invalid text reaches the lists or the state.
TEST_F (BroadcastSweep, RepliesThatAreNotUtf8AreReadByteByByte)
{
    // Appends the first byte of each int, which is the low byte on a little-endian host.
    auto bytes = [] (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;

        for (auto v : values)
            block.append (&v, 1);

        return block;
    };

    auto reply = [&] (const char* prefix, std::initializer_list<int> tail)
    {
        juce::MemoryBlock block (prefix, std::strlen (prefix));
        block.append (bytes (tail).getData(), bytes (tail).getSize());
        return ProbeResponder::Answer{ PeerNetwork::firstPeerAddress, block };
    };

    auto latin1 = [] (std::initializer_list<int> values)
    {
        // Builds the expected text with one character per value, which is how the replies' bytes
        // must be read.
        juce::String s;

        for (auto v : values)
            s += (juce::juce_wchar)v;

        return s;
    };

    // The first three replies are not valid UTF-8 and are expected as one character per byte; the
    // last is valid and is expected as its two decoded characters.
    EXPECT_EQ (sweepWith ({
                   reply ("ORVELRC: \"", { 0xc1, 0x81, 0xc1, 0x81, 0xc1, 0x81, 0xc1, 0x81, 0xc1, 0x81 }),
                   reply ("ORVELRC: \"ABC", { 0xfd }),
                   reply ("ORVELRC: \"SUR", { 0xed, 0xa0, 0x80 }),
                   reply ("ORVELRC: \"UTF", { 0xc3, 0xbc, 0xe2, 0x82, 0xac }),
               }),
               1);

    const juce::StringArray expected{
        "10.77.0.2 " + latin1 ({ 0xc1, 0x81, 0xc1, 0x81, 0xc1, 0x81, 0xc1, 0x81, 0xc1, 0x81 }),
        "10.77.0.2 ABC" + latin1 ({ 0xfd }),
        "10.77.0.2 SUR" + latin1 ({ 0xed, 0xa0, 0x80 }),
        "10.77.0.2 UTF" + latin1 ({ 0xfc, 0x20ac }),
    };
    EXPECT_EQ (recorded(), expected);
    EXPECT_EQ (published(), expected);
}

// The probe job uses the broadcast object throughout: destruction must wait
// for it, so a probe must stop soon when asked instead of running on to its
// own end. Afterwards the probe's port is free again.
TEST_F (BroadcastSweep, DestructionStopsARunningProbeAndWaitsForIt)
{
    // Keeps answering, so the probe is still busy when the broadcast is destroyed.
    ProbeResponder responder ({ fromFirstPeer ("ORVELRC: \"CHATTY0002") }, 50);
    ASSERT_TRUE (PeerNetwork::get().runInPeer ([&] { EXPECT_TRUE (responder.start()); }));

    std::thread sweeper ([this] { broadcast->broadcastToAllInterfaces(); });

    // Destroyed while the endless answers keep the probe busy.
    ASSERT_TRUE (TestSupport::runMessageLoopUntil ([&] { return recorded().size() > 0; }, 10000));
    // Aborting ends the sweep's own wait so its thread can be joined, while the probe job may
    // still be running for destruction to stop.
    broadcast->abortRequested = true;
    sweeper.join();

    // Left alone, the probe would run five seconds after its first answer.
    const auto started = juce::Time::getMillisecondCounter();
    // Destruction must stop the probe and wait for it; 2500 ms allows for that, but not for the
    // probe running on for five seconds.
    broadcast.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 2500u) << "the probe did not stop when asked";

    const auto probePortStillBound = []
    {
        // Binding a fresh UDP socket to probeSourcePort succeeds only when no probe socket still
        // holds the port.
        const auto s = socket (AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons ((uint16_t)YAV::Broadcast::probeSourcePort);
        const auto bound = bind (s, reinterpret_cast<sockaddr*> (&local), sizeof (local)) == 0;
        close (s);
        return !bound;
    }();

    EXPECT_FALSE (probePortStillBound) << "a probe outlived its broadcast object";
    TestSupport::runMessageLoopFor (200);
}
