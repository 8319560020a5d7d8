/*
 * Tests the device finder's HTTP handling, which cuts the serial and data port out of /dinfo and
 * /info replies, and checks how its results reach the shared state and the log. One fixture serves
 * scripted replies per path from ScriptedHttpPeer to a FinderRig pointed at that peer's port. The
 * other talks to a simulated unit with a fixed address, serial and data port. ScopedLogFolder
 * captures the log, and expectLog compares it with entries built from a code, a message,
 * finderSource and a number. findDevice runs through callOnWorker. The last tests check the state
 * each processor sets up and the bounded reply list of a broadcast sweep.
 */
#include <gtest/gtest.h>

#include "SimulatedUnit.h"
#include "core/PluginProcessor.h"
#include "StateIdentifiers.h"
#include "network/FinderRig.h"
#include "network/ScopedLogFolder.h"
#include "network/ScriptedHttpPeer.h"
#include "network/WorkerCall.h"
#include "support/MessageLoop.h"
#include "yav_broadcast/Broadcast.h"
#include "yav_device_finder/DeviceFinder.h"
#include "yav_tcp_ip/TcpIp.h"
#include "support/SimulatedUnits.h"

#include <cstring>

using namespace StateIdentifiers;
using NetworkTestSupport::callOnWorker;
using NetworkTestSupport::FinderRig;
using NetworkTestSupport::ScopedLogFolder;
using NetworkTestSupport::ScriptedHttpPeer;

namespace
{
// The source path that every expected log entry from the finder carries.
const juce::String finderSource ("yav_device_finder/DeviceFinder.cpp");

/** A reply as the log shows it: on one line. */
juce::String asLogged (const juce::String& reply)
{
    // Carriage returns and line feeds become the two-character escapes, so "a\r\nb" is expected as
    // a\\r\\nb, as the log writes it.
    return reply.replace ("\r", "\\r").replace ("\n", "\\n");
}

// A reply padded with a harmless header line to exactly length characters.
juce::String paddedReply (const juce::String& head, const juce::String& body, int length)
{
    // The pad is length minus head, pad prefix and tail, clamped at 0. For example, head "HTTP/1.1
    // 200 OK" gives 24 characters, and body "SNR: \"\"" gives a tail of 11, so a length of 300
    // adds 265 'p's. Cases can thus set a reply's length apart from its content.
    auto reply = head + "\r\nX-Pad: ";
    const auto tail = "\r\n\r\n" + body;
    return reply +
           juce::String::repeatedString ("p", juce::jmax (0, length - reply.length() - tail.length())) + tail;
}

class DeviceFinderAgainstScriptedPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The peer must be listening before the rig is built, since the rig takes its port.
        ASSERT_TRUE (peer.start());
        rig = std::make_unique<FinderRig> (peer.getPort());
    }

    // Declared first, so the log folder is in place for the whole life of the peer and the rig.
    ScopedLogFolder logs;
    ScriptedHttpPeer peer;
    std::unique_ptr<FinderRig> rig;
};
} // namespace

TEST_F (DeviceFinderAgainstScriptedPeer, SerialIsReadBetweenTheMarkerAndTheNextQuote)
{
    struct Case
    {
        const char* name;
        juce::String reply;
        juce::String expected;
    };

    const auto ok = juce::String ("HTTP/1.1 200 OK");
    // The serial is the text after the marker up to the next quote, and may be empty. A missing
    // closing quote, a marker without its quote, or a serial of 20000 characters gives "Error",
    // while 64 characters are accepted. A 404 at the start of the reply or inside the serial does
    // not stop it being read.
    const Case cases[] = {
        { "serial", paddedReply (ok, "Model: ORVELRC SNR: \"SN12345678\" end", 400), "SN12345678" },
        { "empty serial", paddedReply (ok, "SNR: \"\"", 300), "" },
        { "no closing quote", paddedReply (ok, "SNR: \"SN12345678", 400), "Error" },
        { "no marker", paddedReply (ok, "SNR: SN12345678\"", 400), "Error" },
        { "404 at the very start", paddedReply ("Error 404 here", "SNR: \"A1\"", 300), "A1" },
        { "digits 404 in the data", paddedReply (ok, "SNR: \"SN40400000\"", 300), "SN40400000" },
        // The serial goes into the state, which is saved with the project.
        { "longest serial", paddedReply (ok, "SNR: \"" + juce::String::repeatedString ("S", 64) + "\"", 300),
          juce::String::repeatedString ("S", 64) },
        { "serial longer than any unit's",
          paddedReply (ok, "SNR: \"" + juce::String::repeatedString ("S", 20000) + "\"", 300), "Error" },
    };

    for (const auto& c : cases)
    {
        peer.setReplies ("/dinfo", { ScriptedHttpPeer::text (c.reply) });
        EXPECT_EQ (rig->finder->GetSerialFromDevice ("127.0.0.1"), c.expected) << c.name;
    }

    // None of these cases writes a log entry, including those that return "Error".
    logs.expectLog ({});
}

TEST_F (DeviceFinderAgainstScriptedPeer, ABadSerialReplyIsLoggedWithTheReachOfTheStoredUnit)
{
    // Short and carrying "Error 404": both events, the 404 one first; the
    // reachability code is that of the stored address (reachable: 1).
    rig->state.setProperty (DEVICE_IP, "127.0.0.1", nullptr);
    const auto shortReply = juce::String ("HTTP/1.1 404 Not Found\r\n\r\nError 404: no such page\r\n");
    peer.setReplies ("/dinfo", { ScriptedHttpPeer::text (shortReply) });

    // The reply is both short and holds 404, so it yields "Error" and two entries, each ending in
    // the reachability code.
    EXPECT_EQ (rig->finder->GetSerialFromDevice ("127.0.0.1"), "Error");
    logs.expectLog (
        ScopedLogFolder::entry (101, "Error in GetSerialFromDevice, find 404 1", finderSource, 80) +
        ScopedLogFolder::entry (101,
                                "Error in GetSerialFromDevice, length is " +
                                    juce::String (shortReply.length()) +
                                    " returned = " + asLogged (shortReply) + " 1",
                                finderSource, 86));
}

// The unit's reply reaches the log; whatever it holds, each event stays one
// line of its own, so a reply cannot forge or hide entries.
TEST_F (DeviceFinderAgainstScriptedPeer, AReplyInTheLogCannotForgeEntries)
{
    rig->state.setProperty (DEVICE_IP, "127.0.0.1", nullptr);
    // The reply holds a line feed, a text shaped like another entry, a carriage return, an escape
    // byte and a literal backslash-n.
    const auto forged =
        juce::String ("HTTP/1.1 200 OK\r\n\r\nbad\n35:::Device gefunden :::x:::1:::\r\x1b[2K\\n");
    peer.setReplies ("/dinfo", { ScriptedHttpPeer::text (forged) });

    EXPECT_EQ (rig->finder->GetSerialFromDevice ("127.0.0.1"), "Error");
    logs.expectLog (ScopedLogFolder::entry (101,
                                            "Error in GetSerialFromDevice, length is " +
                                                juce::String (forged.length()) +
                                                " returned = HTTP/1.1 200 OK\\r\\n\\r\\nbad\\n35:::Device "
                                                "gefunden :::x:::1:::\\r\\u001b[2K\\\\n 1",
                                            finderSource, 86));
}

TEST_F (DeviceFinderAgainstScriptedPeer, DataPortIsTheNumberSevenCharactersAfterPort)
{
    struct Case
    {
        const char* name;
        juce::String reply;
        int expected;
        juce::var published; // void: nothing published
    };

    const auto ok = juce::String ("HTTP/1.1 200 OK\r\n\r\n");
    // A number after "port" in the body is returned and published. Letters, values above 65535 and
    // negatives give 0, which is also published. No port in the body, a non-200 status or no end
    // of headers give -1 with nothing published, as does "port" with nothing after it, which
    // returns 0.
    const Case cases[] = {
        { "five digits", ok + "{\"port\": 45123, \"x\": 1}", 45123, 45123 },
        { "four digits and a comma", ok + "{\"port\": 4512, \"x\": 1}", 4512, 4512 },
        { "letters", ok + "{\"port\": \"abc\"}", 0, 0 },
        { "nothing after it", ok + "{\"port", 0, {} },
        { "server error", "HTTP/1.1 500 Internal\r\n\r\n{\"port\": 45123}", -1, {} },
        { "no port", ok + "{\"data\": 45123}", -1, {} },
        { "port at the very start", "port\": 45123", -1, {} },
        { "highest port", ok + "{\"port\": 65535}", 65535, 65535 },
        { "above the highest port", ok + "{\"port\": 99999}", 0, 0 },
        { "negative", ok + "{\"port\": -5,   }", 0, 0 },
        { "zero", ok + "{\"port\": 0}", 0, 0 },
        // Only the body counts: a header may say "port" too.
        { "port in a header", "HTTP/1.1 200 OK\r\nX-Report\": 12345\r\n\r\n{\"port\": 45123}", 45123, 45123 },
        { "port in a header only", "HTTP/1.1 200 OK\r\nX-Report\": 12345\r\n\r\n{\"data\": 1}", -1, {} },
        { "no end of the headers", "HTTP/1.1 200 OK\r\n{\"port\": 45123}", -1, {} },
    };

    for (const auto& c : cases)
    {
        // Removed before each case so that a value left from an earlier case cannot pass for this
        // one's.
        rig->state.removeProperty (DEVICE_PORT, nullptr);
        peer.setReplies ("/info", { ScriptedHttpPeer::text (c.reply) });

        EXPECT_EQ (rig->finder->getDevicePort ("127.0.0.1"), c.expected) << c.name;
        EXPECT_EQ (rig->state[DEVICE_PORT], c.published) << c.name;
    }
}

// The serial and the port are cut out of whatever bytes arrive; bytes that
// are not UTF-8 count one character each, so the cuts stay inside the reply
// and only valid text reaches SERIAL and DEVICE_PORT.
TEST_F (DeviceFinderAgainstScriptedPeer, CutsOfRepliesThatAreNotUtf8StayValidText)
{
    // Builds a reply whose head is UTF-8 text and whose tail is raw bytes, sent as one piece.
    auto piece = [] (const juce::String& asciiHead, const char* rawTail)
    {
        juce::MemoryBlock bytes (asciiHead.toRawUTF8(), asciiHead.getNumBytesAsUTF8());
        bytes.append (rawTail, std::strlen (rawTail));
        return ScriptedHttpPeer::Reply{ ScriptedHttpPeer::Piece{ 0, bytes } };
    };

    const auto dinfoHead = paddedReply ("HTTP/1.1 200 OK", "Model: ORVELRC\r\n", 300) + "SNR: \"";
    // Three raw bytes sit between the serial's quotes, and another follows the reply.
    peer.setReplies ("/dinfo", { piece (dinfoHead, "\xfd\xc1\x81\"\r\n\xfd") });
    peer.setReplies ("/info", { piece ("HTTP/1.1 200 OK\r\n\r\n", "\xfd"
                                                                  "AAA\xfd"
                                                                  "AAA\xfd"
                                                                  "AAA\xfd"
                                                                  "AAA\xfd"
                                                                  "AAAportxxx\xfd") });

    const auto serial = rig->finder->GetSerialFromDevice ("127.0.0.1");
    // Each raw byte comes back as one character with the same code, so the cut ends exactly at the
    // closing quote.
    EXPECT_EQ (serial, juce::String::charToString (0xfd) + juce::String::charToString (0xc1) +
                           juce::String::charToString (0x81));

    // "port" appears only after several raw bytes and is followed by letters, so the result is 0,
    // and 0 is published as an integer var.
    EXPECT_EQ (rig->finder->getDevicePort ("127.0.0.1"), 0);
    EXPECT_EQ (rig->state[DEVICE_PORT], juce::var (0));
}

TEST_F (DeviceFinderAgainstScriptedPeer, IdentityCheckRejectsAnyReplyHolding404)
{
    rig->state.setProperty (DEVICE_IP, "127.0.0.1", nullptr);
    peer.setReplies ("/dinfo", { ScriptedHttpPeer::text (
                                   paddedReply ("HTTP/1.1 200 OK", "ORVELRC SNR: \"SN40400000\"", 300)) });

    // Reading the serial accepts it, but the identity check refuses the same reply because it
    // contains 404 anywhere, and logs that.
    EXPECT_EQ (rig->finder->GetSerialFromDevice ("127.0.0.1"), "SN40400000");
    EXPECT_EQ (rig->finder->CheckRightDevice(), -1);
    logs.expectLog (ScopedLogFolder::entry (101, "Error in CheckRightDevice, find 404", finderSource, 441));
}

TEST_F (DeviceFinderAgainstScriptedPeer, ConfirmedStoredUnitPublishesItsSerialEvenWhenTheSecondReplyIsBad)
{
    const auto good = paddedReply ("HTTP/1.1 200 OK", "ORVELRC SNR: \"SN12345678\"", 300);
    const auto shortReply = juce::String ("HTTP/1.1 200 OK\r\n\r\nORVELRC");
    // The first /dinfo reply is good; the second is short.
    peer.setReplies ("/dinfo", { ScriptedHttpPeer::text (good), ScriptedHttpPeer::text (shortReply) });
    peer.setReplies ("/info", { ScriptedHttpPeer::text ("HTTP/1.1 200 OK\r\n\r\n{\"port\": 45123}") });
    rig->state.setProperty (DEVICE_IP, "127.0.0.1", nullptr);

    EXPECT_EQ (callOnWorker ([this] { return rig->finder->findDevice(); }), 1);
    // The serial is taken from the second, bad reply, yet the unit still counts as found: the port
    // is published and CONNECTION is set.
    EXPECT_EQ (rig->state[SERIAL].toString(), "Error");
    EXPECT_EQ ((int)rig->state[DEVICE_PORT], 45123);
    EXPECT_TRUE ((bool)rig->state[CONNECTION]);
    // Log content is checked only when the log could be redirected into the test's folder.
    if (logs.isRedirected())
    {
        EXPECT_TRUE (
            logs.readLog().startsWith (ScopedLogFolder::entry (35, "Device gefunden ", finderSource, 160)));
    }
}

//==============================================================================
class DeviceFinderAgainstSimulatedUnit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed address, serial and data port let the results below be matched to this unit.
        auto config = TestSupport::quietUnitConfig ("127.0.0.4");
        config.serial = "SN00000042";
        config.dataPort = 45200;
        unit = std::make_unique<Sim::SimulatedUnit> (config);
        ASSERT_TRUE (unit->start());
        rig = std::make_unique<FinderRig> (unit->getHttpPort());
    }

    ScopedLogFolder logs;
    std::unique_ptr<Sim::SimulatedUnit> unit;
    std::unique_ptr<FinderRig> rig;
};

TEST_F (DeviceFinderAgainstSimulatedUnit, IdentityCheckResults)
{
    struct Case
    {
        const char* ip;
        const char* name;
        const char* serial;
        Sim::HttpBehaviour behaviour;
        int expected;
    };

    // The check gives 1 when the name matches and the stored serial is empty or equal. It gives 2
    // when the serial differs, -1 for a wrong name, a short page or a not-found reply, and -2 when
    // nothing answers at the stored address.
    const Case cases[] = {
        { "127.0.0.4", "ORVELRC", "", Sim::HttpBehaviour::normal, 1 },
        { "127.0.0.4", "ORVELRC", "SN00000042", Sim::HttpBehaviour::normal, 1 },
        { "127.0.0.4", "ORVELRC", "SN99999999", Sim::HttpBehaviour::normal, 2 },
        { "127.0.0.4", "OTHERUNIT", "", Sim::HttpBehaviour::normal, -1 },
        { "127.0.0.4", "OTHERUNIT", "SN99999999", Sim::HttpBehaviour::normal, -1 },
        { "127.0.0.4", "ORVELRC", "", Sim::HttpBehaviour::shortPage, -1 },
        { "127.0.0.4", "ORVELRC", "", Sim::HttpBehaviour::notFound, -1 },
        { "127.0.0.5", "ORVELRC", "", Sim::HttpBehaviour::normal, -2 },
    };

    for (const auto& c : cases)
    {
        // The unit and the rig are shared by all cases, so each case sets the behaviour and all
        // three properties afresh.
        unit->setHttpBehaviour (c.behaviour);
        rig->state.setProperty (DEVICE_IP, c.ip, nullptr);
        rig->state.setProperty (DEVICE_NAME, c.name, nullptr);
        rig->state.setProperty (SERIAL, c.serial, nullptr);

        EXPECT_EQ (rig->finder->CheckRightDevice(), c.expected) << c.ip << " " << c.name << " " << c.serial;
    }
}

TEST_F (DeviceFinderAgainstSimulatedUnit, AShortIdentityReplyIsLoggedWithTheWholeReply)
{
    rig->state.setProperty (DEVICE_IP, "127.0.0.4", nullptr);
    unit->setHttpBehaviour (Sim::HttpBehaviour::shortPage);
    // Fetches the short page directly first, so the expected entry can use its exact length and
    // text.
    const auto reply = rig->tcpIp->httpGet ("/dinfo", "127.0.0.4");
    ASSERT_LT (reply.length(), 200);

    EXPECT_EQ (rig->finder->CheckRightDevice(), -1);
    logs.expectLog (ScopedLogFolder::entry (101,
                                            "Error in CheckRightDevice, length is " +
                                                juce::String (reply.length()) +
                                                " returned = " + asLogged (reply) + " 1",
                                            finderSource, 449));
}

TEST_F (DeviceFinderAgainstSimulatedUnit, PingAndPortOfTheStoredUnit)
{
    // With no stored address, the ping fails before anything is sent.
    EXPECT_EQ (rig->finder->pingDevice(), -1) << "nothing stored";

    rig->state.setProperty (DEVICE_IP, "127.0.0.4", nullptr);
    EXPECT_EQ (rig->finder->pingDevice(), 1);
    EXPECT_EQ (rig->finder->getDevicePort ("127.0.0.4"), 45200);
    EXPECT_EQ ((int)rig->state[DEVICE_PORT], 45200);

    // Once the unit stops, the ping fails and the port lookup both returns and publishes -1,
    // replacing 45200.
    unit->stop();
    EXPECT_EQ (rig->finder->pingDevice(), -1);
    EXPECT_EQ (rig->finder->getDevicePort ("127.0.0.4"), -1);
    EXPECT_EQ ((int)rig->state[DEVICE_PORT], -1);
}

TEST_F (DeviceFinderAgainstSimulatedUnit, FindsTheStoredUnitAndPublishesItInOrder)
{
    rig->state.setProperty (DEVICE_IP, "127.0.0.4", nullptr);
    rig->state.setProperty (SERIAL, "SN00000042", nullptr);

    juce::StringArray written;
    // Records the name of each property change, in order, while findDevice runs.
    struct Recorder : juce::ValueTree::Listener
    {
        explicit Recorder (juce::StringArray& w)
            : names (w)
        {
        }
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
        {
            names.add (id.toString());
        }
        juce::StringArray& names;
    } recorder (written);
    // SERIAL already holds the unit's serial, so JUCE raises no change for it even if it is
    // written again.
    rig->state.addListener (&recorder);

    EXPECT_EQ (callOnWorker ([this] { return rig->finder->findDevice(); }), 1);
    rig->state.removeListener (&recorder);

    EXPECT_EQ ((int)rig->state[SEARCHING_DEVICE_NUMBER], 1);
    EXPECT_EQ (rig->state[SLAVE_CONNECTED_IP].toString(), "127.0.0.4");
    EXPECT_EQ (rig->state[SERIAL].toString(), "SN00000042");
    EXPECT_EQ ((int)rig->state[DEVICE_PORT], 45200);
    EXPECT_FALSE ((bool)rig->state[DEVICE_FINDER]);
    EXPECT_TRUE ((bool)rig->state[CONNECTION]);
    EXPECT_FALSE ((bool)rig->state[DEVICE_CHECKER]);
    EXPECT_EQ ((int)rig->state[DEVICE_FINDER_RESULT], 1);
    EXPECT_FALSE ((bool)rig->state[DEVICE_FINDER_SEARCHING]);
    // The order in which findDevice publishes its results; listeners that react to
    // DEVICE_FINDER_RESULT can rely on the port and connection already being set.
    EXPECT_EQ (
        written.joinIntoString (","),
        "SEARCHING_DEVICE_NUMBER,DEVICE_PORT,DEVICE_FINDER,CONNECTION,DEVICE_CHECKER,DEVICE_FINDER_RESULT,"
        "DEVICE_FINDER_SEARCHING");
    logs.expectLog (ScopedLogFolder::entry (35, "Device gefunden ", finderSource, 160));
}

TEST (DeviceFinder, AddsOneEmptyDeviceNameListToTheState)
{
    // The port is never contacted; only the state set up by construction is checked.
    FinderRig rig (80);
    const auto list = rig.state.getChildWithName (DNAME_ARRAY);

    ASSERT_TRUE (list.isValid());
    EXPECT_EQ (list.getNumChildren(), 0);
    EXPECT_EQ (list.getNumProperties(), 0);
}

TEST (DeviceFinder, EachProcessorWiresItsOwnNetworkModulesToItsState)
{
    // Two processors are built in turn, and each must have exactly one empty DEVICE_IP_LIST and a
    // DNAME_ARRAY in its own state.
    for (int i = 0; i < 2; ++i)
    {
        YAV::PluginProcessor processor;
        const auto& state = processor.apvts.state;

        int deviceLists = 0;

        for (const auto& child : state)
            deviceLists += child.hasType (DEVICE_IP_LIST) ? 1 : 0;

        EXPECT_EQ (deviceLists, 1);
        EXPECT_EQ (state.getChildWithName (DEVICE_IP_LIST).getNumChildren(), 0);
        EXPECT_TRUE (state.getChildWithName (DNAME_ARRAY).isValid());
        EXPECT_TRUE (state.hasProperty (SLAVE_CONNECTED_IP)) << "copied from the start value of DEVICE_IP";
        EXPECT_EQ (state[SLAVE_CONNECTED_IP].toString(), "");
    }
}

// Anyone can answer a probe, as often and under as many serials as it likes;
// the list a sweep records stays small however many answers come.
TEST (Broadcast, RepliesFillABoundedListPerSenderAndInAll)
{
    juce::ValueTree state ("ORVELRC");
    state.setProperty (SERIAL, "KEEP", nullptr);
    YAV::Broadcast broadcast ("ORVELRC", &state);

    // Zero-pads to ten digits; for example, 7 gives "0000000007".
    const auto serialText = [] (int serial) { return juce::String (serial).paddedLeft ('0', 10); };
    const auto reply = [&] (juce::uint32 sender, int serial)
    {
        const auto text = "ORVELRC: \"" + serialText (serial) + "\"";
        // Replies are passed as raw UTF-8 bytes with their byte count and a numeric sender
        // address.
        broadcast.handleReply (text.toRawUTF8(), text.getNumBytesAsUTF8(), sender);
    };

    constexpr juce::uint32 firstSender = 0x0a000001;

    // 3000 distinct serials from one sender must stop at the per-address limit.
    for (int serial = 0; serial < 3000; ++serial)
        reply (firstSender, serial);

    const auto count = [&]
    {
        const juce::ScopedLock sl (broadcast.listLock);
        return broadcast.deviceCount;
    };

    ASSERT_EQ (count(), YAV::Broadcast::maxDevicesPerAddress);

    // 999 further senders with three serials each then fill the list to its overall limit.
    for (juce::uint32 sender = firstSender + 1; sender < firstSender + 1000; ++sender)
        for (int serial = 0; serial < 3; ++serial)
            reply (sender, serial);

    ASSERT_EQ (count(), YAV::Broadcast::maxDevices);

    // The list is read under listLock, the same lock count() takes.
    const juce::ScopedLock sl (broadcast.listLock);
    juce::StringArray entries;

    for (int i = 0; i < broadcast.deviceCount; ++i)
        entries.add (broadcast.ipList[i] + " " + broadcast.serialList[i]);

    EXPECT_EQ (entries[0], "10.0.0.1 0000000000");
    EXPECT_EQ (entries[YAV::Broadcast::maxDevicesPerAddress - 1],
               "10.0.0.1 " + serialText (YAV::Broadcast::maxDevicesPerAddress - 1));
    EXPECT_EQ (entries[YAV::Broadcast::maxDevicesPerAddress], "10.0.0.2 0000000000");
    EXPECT_LE (broadcast.ipList.size(), YAV::Broadcast::maxDevices);
}
