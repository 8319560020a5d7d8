/*
 * Exercises the YAV::TcpIp HTTP GET client against two kinds of peer on loopback. One plays
 * scripted byte replies, and the other is a simulated unit whose HTTP behaviour can be switched.
 * Each fixture builds a ValueTree holding the peer's or unit's HTTP port and gives the client a
 * pointer to it, keeping the tree as a member beside the client. The tests cover the exact request
 * sent and how replies are joined, capped, cut by silence or by an overall deadline, and turned
 * into text. They also pin which codes (1, -3, -6) and "Error" strings come back for bad input,
 * refused, stopped or aborted peers. The last tests check that SLAVE_CONNECTED_IP follows
 * DEVICE_IP, including a write from a worker thread and a tree replaced by assignment.
 */
#include <gtest/gtest.h>

#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "network/ScopedLogFolder.h"
#include "network/ScriptedHttpPeer.h"
#include "support/MessageLoop.h"
#include "yav_tcp_ip/TcpIp.h"
#include "support/SimulatedUnits.h"

#include <atomic>
#include <thread>

using namespace StateIdentifiers;
using NetworkTestSupport::ScopedLogFolder;
using NetworkTestSupport::ScriptedHttpPeer;

namespace
{
// Builds the least state the client reads: the port it connects to, and an empty DEVICE_IP so that
// checkConnection("") has no stored address to fall back on.
juce::ValueTree makeState (int httpPort)
{
    juce::ValueTree state ("ORVELRC");
    state.setProperty (DEVICE_NAME, "ORVELRC", nullptr);
    state.setProperty (HTTP_PORT, httpPort, nullptr);
    state.setProperty (DEVICE_IP, juce::String(), nullptr);
    return state;
}

// A port on loopback that nothing listens on.
int findRefusingPort()
{
    // Port 0 asks the system for any free port, and getBoundPort reads which one it chose before
    // the listener is closed.
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const auto port = probe.getBoundPort();
    probe.close();
    return port;
}

template<size_t size>
juce::MemoryBlock bytesOf (const char (&text)[size])
{
    // size counts the literal's terminating zero, so size - 1 drops only that one. Zeros inside
    // stay: bytesOf("ab\0cd") has size 6 and gives 5 bytes, where a C-string conversion would stop
    // at 2.
    return { text, size - 1 };
}

juce::MemoryBlock filledBlock (size_t size, char c)
{
    juce::MemoryBlock block (size);
    block.fillWith ((juce::uint8)c);
    return block;
}

class TcpIpAgainstScriptedPeer : public ::testing::Test
{
protected:
    // A peer that fails to start ends the test here, before any client exists.
    void SetUp() override { ASSERT_TRUE (peer.start()); }

    ScopedLogFolder logs;
    ScriptedHttpPeer peer;
    juce::ValueTree state;
    std::unique_ptr<YAV::TcpIp> makeClient()
    {
        // Reads the peer's port, so makeClient works only after SetUp has started the peer.
        state = makeState (peer.getPort());
        return std::make_unique<YAV::TcpIp> ("ORVELRC", &state);
    }
};
} // namespace

TEST_F (TcpIpAgainstScriptedPeer, SendsOneMinimalRequestAndReturnsTheRawReply)
{
    const auto page = juce::String ("HTTP/1.1 200 OK\r\nX: y\r\n\r\nbody text");
    peer.setReplyForAll (ScriptedHttpPeer::text (page));
    auto client = makeClient();

    EXPECT_EQ (client->httpGet ("/dinfo", "127.0.0.1"), page);
    ASSERT_EQ (peer.getRequests().size(), 1);
    // The request has no body and no headers beyond Host and Connection: close. The reply comes
    // back raw, status line and headers included.
    EXPECT_EQ (peer.getRequests()[0], "GET /dinfo HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ (client->getLastResponse(), page);
}

TEST_F (TcpIpAgainstScriptedPeer, EmptyPageOrAddressFailsAndOnlyTheMissingPageIsLogged)
{
    auto client = makeClient();

    // Neither an empty page nor an empty address reaches the peer. Yet only two log entries are
    // expected for the four calls, both for the missing page.
    EXPECT_EQ (client->httpGet ("", "127.0.0.1"), "Error");
    EXPECT_EQ (client->httpGetStatus ("", "127.0.0.1"), -3);
    EXPECT_EQ (client->httpGet ("/dinfo", ""), "Error");
    EXPECT_EQ (client->httpGetStatus ("/dinfo", ""), -3);

    EXPECT_TRUE (peer.getRequests().isEmpty());
    logs.expectLog (ScopedLogFolder::entry (202, "No webpage specified", "yav_tcp_ip/TcpIp.cpp", 135) +
                    ScopedLogFolder::entry (202, "No webpage specified", "yav_tcp_ip/TcpIp.cpp", 199));
}

TEST_F (TcpIpAgainstScriptedPeer, ReplyInPiecesIsJoinedAndALongSilenceCutsIt)
{
    ScriptedHttpPeer::Reply pieces;

    for (int i = 0; i < 5; ++i)
        pieces.push_back ({ 300, filledBlock (2000, (char)('a' + i)) });

    // The 300 ms gaps between pieces must not end the read, but the 2600 ms gap must. The silence
    // limit therefore lies between those two figures.
    ScriptedHttpPeer::Reply cut{ { 0, filledBlock (100, 'x') }, { 2600, filledBlock (100, 'y') } };

    peer.setReplies ("/pieces", { pieces });
    peer.setReplies ("/cut", { cut });
    auto client = makeClient();

    const auto whole = client->httpGet ("/pieces", "127.0.0.1");
    // Five pieces of 2000 bytes, joined in order from 'a' to 'e', give 10000 characters.
    EXPECT_EQ (whole.length(), 10000);
    EXPECT_TRUE (whole.startsWith ("aaa") && whole.endsWith ("eee"));

    juce::String reply;
    // The cut reply still counts as a reply (status 1) and holds only the 100 bytes sent before
    // the long gap.
    EXPECT_EQ (client->httpGetStatus ("/cut", "127.0.0.1", &reply), 1);
    EXPECT_EQ (reply, juce::String::repeatedString ("x", 100));
    EXPECT_EQ (client->getLastResponse(), reply);
}

TEST_F (TcpIpAgainstScriptedPeer, AReplyWithoutEndIsCappedAtOneMebibyte)
{
    ScriptedHttpPeer::Reply flood;

    // 24 pieces of 64 KiB make 1572864 bytes, more than the cap. As each byte is 'z', the UTF-8
    // byte count equals the number of characters kept.
    for (int i = 0; i < 24; ++i)
        flood.push_back ({ 0, filledBlock (64 * 1024, 'z') });

    peer.setReplyForAll (flood);
    auto client = makeClient();

    EXPECT_EQ ((size_t)client->httpGet ("/flood", "127.0.0.1").getNumBytesAsUTF8(),
               YAV::TcpIp::maxReplyBytes);
}

// A peer that trickles a byte a second would otherwise hold the calling thread
// for as long as it likes.
TEST_F (TcpIpAgainstScriptedPeer, ATricklingReplyEndsAtTheOverallDeadline)
{
    ScriptedHttpPeer::Reply trickle;

    // 45 one-byte pieces a second apart would take about 45 s. Each gap is under the silence
    // limit, so only the overall deadline can end the read.
    for (int i = 0; i < 45; ++i)
        trickle.push_back ({ 1000, filledBlock (1, 't') });

    peer.setReplyForAll (trickle);
    auto client = makeClient();

    const auto started = juce::Time::getMillisecondCounter();
    const auto reply = client->httpGet ("/trickle", "127.0.0.1");
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    EXPECT_LT (elapsed, 40000u);
    // Between 25 and 31 bytes arrive, so the deadline falls roughly 25 to 31 s after the request
    // starts, with slack for timing.
    EXPECT_GE (reply.length(), 25);
    EXPECT_LE (reply.length(), 31);
}

//==============================================================================
class TcpIpAgainstSimulatedUnit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The serial and data port are set so that later tests can find them in the /dinfo and
        // /info replies.
        auto config = TestSupport::quietUnitConfig ("127.0.0.3");
        config.serial = "SN00004711";
        config.dataPort = 45123;
        unit = std::make_unique<Sim::SimulatedUnit> (config);
        ASSERT_TRUE (unit->start());

        state = makeState (unit->getHttpPort());
        client = std::make_unique<YAV::TcpIp> ("ORVELRC", &state);
    }

    ScopedLogFolder logs;
    std::unique_ptr<Sim::SimulatedUnit> unit;
    juce::ValueTree state;
    std::unique_ptr<YAV::TcpIp> client;
};

TEST_F (TcpIpAgainstSimulatedUnit, AnyStatusIsAReplyAndFailuresKeepTheLastResponse)
{
    struct Case
    {
        Sim::HttpBehaviour behaviour;
        const char* statusLine;
    };

    // The client does not judge the HTTP status: 200, 404 and 500 all return 1, with the raw reply
    // starting at the status line.
    for (const auto& c : { Case{ Sim::HttpBehaviour::normal, "HTTP/1.1 200" },
                           Case{ Sim::HttpBehaviour::notFound, "HTTP/1.1 404" },
                           Case{ Sim::HttpBehaviour::serverError, "HTTP/1.1 500" } })
    {
        unit->setHttpBehaviour (c.behaviour);
        juce::String reply;
        EXPECT_EQ (client->httpGetStatus ("/dinfo", "127.0.0.3", &reply), 1) << c.statusLine;
        EXPECT_TRUE (reply.startsWith (c.statusLine)) << reply;
        EXPECT_EQ (client->getLastResponse(), reply);
    }

    unit->setHttpBehaviour (Sim::HttpBehaviour::normal);
    const auto good = client->httpGet ("/dinfo", "127.0.0.3");
    ASSERT_TRUE (good.contains ("SN00004711"));

    unit->stop();
    EXPECT_EQ (client->httpGetStatus ("/dinfo", "127.0.0.3"), -6);
    EXPECT_EQ (client->httpGet ("/dinfo", "127.0.0.3"), "Error");
    EXPECT_EQ (client->getLastResponse(), good);
}

// The owner going: a request whose unit never answers stops waiting for its
// silence time-out, and later calls fail at once instead of waiting.
TEST_F (TcpIpAgainstSimulatedUnit, AbortingEndsTheWaitUnderWayAndRefusesLaterOnes)
{
    unit->setHttpBehaviour (Sim::HttpBehaviour::silent);
    std::atomic<int> result{ 0 };
    // Adding 100 keeps the initial 0 apart from a returned 0, so 101 means the call returned 1.
    std::thread caller ([&] { result = client->httpGetStatus ("/dinfo", "127.0.0.3") + 100; });

    // Waiting until the unit has the request makes the abort land on a wait under way, not before
    // the connection.
    ASSERT_TRUE (unit->waitForRequests (1, 20000));
    client->abortAllWaits();
    caller.join();
    EXPECT_EQ (result, 101) << "what had arrived by then, nothing, is the reply";

    unit->setHttpBehaviour (Sim::HttpBehaviour::normal);
    EXPECT_EQ (client->httpGetStatus ("/dinfo", "127.0.0.3"), -6);
    EXPECT_EQ (client->checkConnection ("127.0.0.3"), 0);
    // Only the aborted request reached the unit: the calls after the abort failed without
    // connecting.
    EXPECT_EQ (unit->getRequestLog().size(), 1);
}

TEST_F (TcpIpAgainstSimulatedUnit, AUnitThatClosesAtOnceGivesAnEmptyReply)
{
    ASSERT_TRUE (client->httpGet ("/dinfo", "127.0.0.3").isNotEmpty());
    unit->setHttpBehaviour (Sim::HttpBehaviour::closeAtOnce);

    // A peer that closes without sending gives an empty reply, not "Error".
    EXPECT_EQ (client->httpGet ("/dinfo", "127.0.0.3"), "");
    ASSERT_TRUE (client->httpGet ("/dinfo", "127.0.0.3").isEmpty());

    juce::String reply ("untouched");
    // Status 1 with an empty out-parameter and an empty last response: unlike a failure, an empty
    // reply replaces what was stored.
    EXPECT_EQ (client->httpGetStatus ("/info", "127.0.0.3", &reply), 1);
    EXPECT_TRUE (reply.isEmpty());
    EXPECT_TRUE (client->getLastResponse().isEmpty());
}

TEST_F (TcpIpAgainstSimulatedUnit, ConcurrentCallersEachGetTheirOwnReply)
{
    auto ask = [this] (const juce::String& page, const juce::String& expected, int& mismatches)
    {
        // Each thread counts into its own integer, so the counts need no locking. A reply meant
        // for the other page lacks the expected text and counts as a mismatch.
        for (int i = 0; i < 15; ++i)
        {
            juce::String reply;

            if (client->httpGetStatus (page, "127.0.0.3", &reply) != 1 || !reply.contains (expected))
                ++mismatches;
        }
    };

    int dinfoMismatches = 0, infoMismatches = 0;
    std::thread a ([&] { ask ("/dinfo", "SNR: \"SN00004711\"", dinfoMismatches); });
    std::thread b ([&] { ask ("/info", "45123", infoMismatches); });
    a.join();
    b.join();

    EXPECT_EQ (dinfoMismatches, 0);
    EXPECT_EQ (infoMismatches, 0);
}

TEST_F (TcpIpAgainstSimulatedUnit, ReachabilityOfAGivenOrTheStoredAddress)
{
    EXPECT_EQ (client->checkConnection ("127.0.0.3"), 1);
    EXPECT_EQ (client->checkConnection ("not an address"), 0);
    // An empty address falls back to DEVICE_IP in the state, which makeState left empty.
    EXPECT_EQ (client->checkConnection (""), 0) << "nothing stored";

    state.setProperty (DEVICE_IP, "127.0.0.3", nullptr);
    EXPECT_EQ (client->checkConnection (""), 1);

    unit->stop();
    EXPECT_EQ (client->checkConnection (""), 0);
}

// Anything on the network can answer. Bytes that are not strictly valid UTF-8
// are taken one character per byte: no invalid text, and no read or write
// past the reply, whatever arrives.
TEST_F (TcpIpAgainstScriptedPeer, AnyReplyBecomesValidText)
{
    // Maps each byte to the code point of the same value. The invalid cases expect the whole reply
    // in this form, not just the bad sequence.
    auto latin1 = [] (const juce::MemoryBlock& bytes)
    {
        juce::String s;

        for (size_t i = 0; i < bytes.getSize(); ++i)
            s += (juce::juce_wchar) static_cast<const juce::uint8*> (bytes.getData())[i];

        return s;
    };

    // The literal is split into pieces because a hex escape would otherwise take the letters after
    // it as more hex digits.
    const auto leadByteAtCut = bytesOf ("HTTP/1.1 200 OK\r\n\r\n\xfd"
                                        "AAA\xfd"
                                        "AAA\xfd"
                                        "AAA\xfd"
                                        "AAA\xfd"
                                        "AAAportxxx\xfd");

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        juce::String expected;
    };

    const Case cases[] = {
        { "valid UTF-8", bytesOf ("ok \xc3\xbc \xe2\x82\xac \xf0\x9f\x8e\x9b"),
          juce::String::fromUTF8 ("ok \xc3\xbc \xe2\x82\xac \xf0\x9f\x8e\x9b") },
        { "overlong form", bytesOf ("\xc1\x81\xc1\x81"), latin1 (bytesOf ("\xc1\x81\xc1\x81")) },
        { "lead byte at the end", leadByteAtCut, latin1 (leadByteAtCut) },
        { "surrogate", bytesOf ("a\xed\xa0\x80"), latin1 (bytesOf ("a\xed\xa0\x80")) },
        { "above U+10FFFF", bytesOf ("\xf4\x90\x80\x80"), latin1 (bytesOf ("\xf4\x90\x80\x80")) },
        { "cut short", bytesOf ("x\xe2\x82"), latin1 (bytesOf ("x\xe2\x82")) },
        { "zero byte ends the text", bytesOf ("ab\0cd"), "ab" },
    };

    auto client = makeClient();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case replaces the peer's reply before the request is made.
        peer.setReplyForAll ({ ScriptedHttpPeer::Piece{ 0, c.bytes } });

        const auto reply = client->httpGet ("/dinfo", "127.0.0.1");

        EXPECT_EQ (reply, c.expected);
        // Checks the result's full UTF-8 byte length, not only up to a first zero.
        EXPECT_TRUE (
            juce::CharPointer_UTF8::isValidString (reply.toRawUTF8(), (int)reply.getNumBytesAsUTF8()));
        EXPECT_EQ (client->getLastResponse(), c.expected);
    }
}

// A host name would be looked up first, for as long as the resolver takes:
// only dotted IPv4 text reaches a socket.
TEST_F (TcpIpAgainstScriptedPeer, OnlyDottedAddressesAreConnected)
{
    peer.setReplyForAll (ScriptedHttpPeer::text ("HTTP/1.1 200 OK\r\n\r\nbody"));
    auto client = makeClient();

    // Short forms, hex, a trailing dot, surrounding spaces, an octet over 255, host names and IPv6
    // are all refused with -6 before any socket connects.
    for (const auto* address : { "localhost", "127.1", "0x7f.0.0.1", "127.0.0.1.", " 127.0.0.1", "127.0.0.1 ",
                                 "127.0.0.256", "ip6-localhost", "::1" })
    {
        SCOPED_TRACE (address);
        EXPECT_EQ (client->httpGetStatus ("/dinfo", address), -6);
        EXPECT_EQ (client->httpGet ("/dinfo", address), "Error");
        EXPECT_EQ (client->checkConnection (address), 0);
    }

    EXPECT_TRUE (peer.getRequests().isEmpty());
    // The plain dotted form still succeeds, so the refusals above did not come from the peer.
    EXPECT_EQ (client->httpGetStatus ("/dinfo", "127.0.0.1"), 1);
}

TEST (TcpIp, RefusedConnectionsFailWithoutWaiting)
{
    auto state = makeState (findRefusingPort());
    YAV::TcpIp client ("ORVELRC", &state);

    // Nothing listens on the port, so the connection is refused and fails with -6.
    EXPECT_EQ (client.httpGetStatus ("/dinfo", "127.0.0.1"), -6);
    EXPECT_EQ (client.checkConnection ("127.0.0.1"), 0);
}

//==============================================================================
TEST (TcpIp, SlaveConnectedIpFollowsTheRootDeviceIp)
{
    auto state = makeState (80);
    juce::ValueTree list (DEVICE_IP_LIST);
    state.appendChild (list, nullptr);
    juce::ValueTree entry (DEVICE_IP);
    list.appendChild (entry, nullptr);

    YAV::TcpIp client ("ORVELRC", &state);

    state.setProperty (DEVICE_IP, "10.1.2.3", nullptr);
    // On this thread the copy is visible at once, with no message loop run.
    EXPECT_EQ (state[SLAVE_CONNECTED_IP].toString(), "10.1.2.3");

    // Someone else's write to SLAVE_CONNECTED_IP is put right by the next
    // change of an entry's DEVICE_IP, which copies the root's address.
    state.setProperty (SLAVE_CONNECTED_IP, "stale", nullptr);
    entry.setProperty (DEVICE_IP, "10.9.9.9", nullptr);
    EXPECT_EQ (state[SLAVE_CONNECTED_IP].toString(), "10.1.2.3");

    // From a worker thread the write waits for the message thread.
    std::thread worker ([&client] { client.setSlaveConnectedIp ("10.4.4.4"); });
    worker.join();
    // After the join the old value is still there; the queued write lands only when the message
    // loop runs, within 5000 ms.
    EXPECT_EQ (state[SLAVE_CONNECTED_IP].toString(), "10.1.2.3");
    EXPECT_TRUE (
        TestSupport::runMessageLoopUntil ([&] { return state[SLAVE_CONNECTED_IP] == "10.4.4.4"; }, 5000));
}

TEST (TcpIp, AReplacedStateIsFollowed)
{
    auto state = makeState (80);
    YAV::TcpIp client ("ORVELRC", &state);

    auto replacement = makeState (80);
    // ValueTree assignment makes state share replacement's tree. The client, holding a pointer to
    // state, must follow that tree, so a change made through replacement updates
    // SLAVE_CONNECTED_IP.
    state = replacement;
    replacement.setProperty (DEVICE_IP, "10.5.5.5", nullptr);

    EXPECT_EQ (replacement[SLAVE_CONNECTED_IP].toString(), "10.5.5.5");
}
