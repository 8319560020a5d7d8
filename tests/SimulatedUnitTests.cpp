/*
 * Checks the simulated unit that other tests bind to: its HTTP pages, how it applies knob
 * requests, the datagrams it sends and the failure behaviours a test can switch on. Each test
 * starts the unit with a loopback UDP receiver as its data target, talks to it over plain sockets
 * one request per connection, and reads the results back through the unit's request log, its knob
 * values and the received datagrams.
 */
#include <gtest/gtest.h>

#include "SimulatedUnit.h"
#include "UnitMessages.h"

#include <memory>

namespace
{
/** Fetches a page the way the plug-in's own client does: one request per
    connection, everything read until the unit closes. */
juce::String fetch (const Sim::SimulatedUnit& unit, const juce::String& target)
{
    juce::StreamingSocket socket;

    // A failed connect gives the text "no connection" instead of a reply, so a test can tell a
    // refused connection from an empty one.
    if (!socket.connect (unit.getAddress(), unit.getHttpPort(), 2000))
        return "no connection";

    const auto request =
        "GET " + target + " HTTP/1.1\r\nHost: " + unit.getAddress() + "\r\nConnection: close\r\n\r\n";
    socket.write (request.toRawUTF8(), (int)request.getNumBytesAsUTF8());

    juce::MemoryBlock reply;

    // Reads until the socket stays silent for two seconds, reports an error, or the unit closes
    // it; a close before any byte leaves an empty string.
    while (socket.waitUntilReady (true, 2000) == 1)
    {
        char buffer[4096];
        const auto numRead = socket.read (buffer, (int)sizeof (buffer), false);

        if (numRead <= 0)
            break;

        reply.append (buffer, (size_t)numRead);
    }

    return reply.toString();
}

class SimulatedUnitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, read back through getBoundPort as the unit's
        // data port.
        ASSERT_TRUE (receiver.bindToPort (0, "127.0.0.1"));

        Sim::SimulatedUnitConfig config;
        config.httpPort = 0;
        config.serial = "SN12345678";
        config.dataPort = receiver.getBoundPort();
        config.dataTarget = "127.0.0.1";
        config.streamIntervalMs = 0;
        unit = std::make_unique<Sim::SimulatedUnit> (config);
        ASSERT_TRUE (unit->start());
    }

    juce::String receiveDatagram (juce::String& sender)
    {
        if (receiver.waitUntilReady (true, 2000) != 1)
            return {};

        char buffer[65536];
        int senderPort = 0;
        // One read of up to 64 KiB takes the whole datagram and fills sender with the address it
        // came from; a timeout or nothing read gives an empty string.
        const auto numRead = receiver.read (buffer, (int)sizeof (buffer), false, sender, senderPort);
        return numRead > 0 ? juce::String (buffer, (size_t)numRead) : juce::String();
    }

    juce::DatagramSocket receiver{ false };
    std::unique_ptr<Sim::SimulatedUnit> unit;
};
} // namespace

TEST_F (SimulatedUnitTest, PagesCarryWhatTheFinderReads)
{
    const auto dinfo = fetch (*unit, "/dinfo");
    EXPECT_TRUE (dinfo.startsWith ("HTTP/1.1 200 OK\r\n"));
    EXPECT_GT (dinfo.length(), 200);
    EXPECT_FALSE (dinfo.contains ("404"));
    EXPECT_TRUE (dinfo.contains ("ORVELRC"));
    EXPECT_EQ (
        dinfo.fromFirstOccurrenceOf ("SNR: \"", false, false).upToFirstOccurrenceOf ("\"", false, false),
        "SN12345678");

    const auto info = fetch (*unit, "/info");
    const auto k = info.indexOf ("port");
    ASSERT_GT (k, 0);
    // The port is read from five characters starting seven past "port"; getIntValue stops at the
    // first non-digit.
    EXPECT_EQ (info.substring (k + 7, k + 12).getIntValue(), receiver.getBoundPort());

    const auto other = fetch (*unit, "/setup");
    EXPECT_TRUE (other.startsWith ("HTTP/1.1 404"));
    EXPECT_GT (other.indexOf ("Error 404"), 0);

    // Every request is logged by target, in order, the unknown page too.
    EXPECT_EQ (unit->getRequestLog(), juce::StringArray ("/dinfo", "/info", "/setup"));
}

TEST_F (SimulatedUnitTest, KnobRequestIsAppliedExceptUnderOverride)
{
    unit->setOverride (3, true);
    unit->setKnob (3, 50.0f);

    // Pairs are index then value: 1 and 10 are set, 3 is under override and keeps 50, and the
    // pairs 99/4 and x/5 do not stop the 200 reply.
    EXPECT_TRUE (fetch (*unit, "/knob?1/127.5/10/1/3/200/99/4/x/5").startsWith ("HTTP/1.1 200"));

    EXPECT_FLOAT_EQ (unit->getKnob (1), 127.5f);
    EXPECT_FLOAT_EQ (unit->getKnob (10), 1.0f);
    EXPECT_FLOAT_EQ (unit->getKnob (3), 50.0f);
    EXPECT_EQ (unit->getRequestLog(), juce::StringArray ("/knob?1/127.5/10/1/3/200/99/4/x/5"));
}

TEST_F (SimulatedUnitTest, DatagramHasTheShapeTheReceiverSplits)
{
    unit->setKnob (2, 99.5f);
    unit->setOverride (7, true);
    unit->setMeter (42);
    unit->sendDatagramNow();

    juce::String sender;
    const auto text = receiveDatagram (sender);
    EXPECT_EQ (sender, unit->getAddress());

    // The knobs come first, then "]], " and the rest; split + 4 is the first character after that
    // space, where the second half starts.
    const auto split = text.indexOf ("]],");
    ASSERT_GT (split, 0);
    EXPECT_EQ (text[split + 3], ' ');

    const auto json = juce::JSON::parse (text);
    const auto* knobs = json["knobs"].getArray();
    ASSERT_NE (knobs, nullptr);
    ASSERT_EQ (knobs->size(), 14);

    // Each of the 14 knobs is an array of five; entry 0 holds its value and entry 4 its override
    // flag.
    for (const auto& position : *knobs)
        EXPECT_EQ (position.size(), 5);

    EXPECT_FLOAT_EQ ((float)(*knobs)[2][0], 99.5f);
    EXPECT_TRUE ((bool)(*knobs)[7][4]);
    EXPECT_FALSE ((bool)(*knobs)[6][4]);
    EXPECT_EQ ((int)json["comp"], 42);

    // The receiver parses the two halves separately.
    EXPECT_EQ ((int)juce::JSON::parse ("{" + text.substring (split + 4))["comp"], 42);
}

TEST_F (SimulatedUnitTest, HttpBehaviours)
{
    const struct
    {
        Sim::HttpBehaviour behaviour;
        const char* replyStart;
        bool shortReply;
    } cases[] = {
        { Sim::HttpBehaviour::notFound, "HTTP/1.1 404", false },
        { Sim::HttpBehaviour::serverError, "HTTP/1.1 500", false },
        { Sim::HttpBehaviour::shortPage, "HTTP/1.1 200", true },
        { Sim::HttpBehaviour::inPieces, "HTTP/1.1 200", false },
        { Sim::HttpBehaviour::slow, "HTTP/1.1 200", false },
    };

    // The normal reply is kept to compare with the behaviours that must deliver the same page byte
    // for byte.
    const auto normal = fetch (*unit, "/dinfo");

    for (const auto& c : cases)
    {
        unit->setHttpBehaviour (c.behaviour, 30);
        const auto reply = fetch (*unit, "/dinfo");
        EXPECT_TRUE (reply.startsWith (c.replyStart)) << reply;
        if (c.shortReply)
        {
            // A normal page is longer than 200 characters, as the first test checks.
            EXPECT_LT (reply.length(), 200) << reply;
        }

        if (c.behaviour == Sim::HttpBehaviour::inPieces || c.behaviour == Sim::HttpBehaviour::slow)
        {
            EXPECT_EQ (reply, normal);
        }
    }

    unit->setHttpBehaviour (Sim::HttpBehaviour::closeAtOnce);
    // The connection is accepted but closed unanswered, so fetch returns an empty string, not "no
    // connection".
    EXPECT_EQ (fetch (*unit, "/dinfo"), "");
}

TEST_F (SimulatedUnitTest, ReplyDelayHoldsBackOnlyTheAnswer)
{
    // The reply does not depend on the value sent, so this one undelayed reply is compared with
    // every delayed one.
    const auto normal = fetch (*unit, "/knob?1/200");

    // A fixed delay and a range: the request is taken in at once, the answer
    // is whole but never earlier than the delay's lower end.
    const struct
    {
        int minMs, maxMs;
    } delays[] = { { 150, 150 }, { 100, 180 } };

    for (const auto& delay : delays)
    {
        unit->setReplyDelay (delay.minMs, delay.maxMs);
        unit->clearRequestLog();

        for (const auto value : { 17, 99 })
        {
            const auto started = juce::Time::getMillisecondCounterHiRes();
            const auto reply = fetch (*unit, "/knob?1/" + juce::String (value));
            const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;

            EXPECT_EQ (reply, normal);
            // One millisecond of slack for timer rounding.
            EXPECT_GE (elapsedMs, delay.minMs - 1.0);
            EXPECT_EQ (unit->getKnob (1), (float)value);
        }

        // The log is cleared for each delay, so it holds just this pass's two requests.
        EXPECT_EQ (unit->getRequestLog(), juce::StringArray ("/knob?1/17", "/knob?1/99"));
    }
}

TEST_F (SimulatedUnitTest, ASilentConnectionHoldsUpNoOther)
{
    unit->setHttpBehaviour (Sim::HttpBehaviour::silent);
    juce::StreamingSocket hanging;
    ASSERT_TRUE (hanging.connect (unit->getAddress(), unit->getHttpPort(), 2000));
    const juce::String request ("GET /dinfo HTTP/1.1\r\n\r\n");
    hanging.write (request.toRawUTF8(), (int)request.getNumBytesAsUTF8());
    // Waits until the unit has taken in the hanging request, so the switch back to normal comes
    // after it.
    ASSERT_TRUE (unit->waitForRequests (1, 2000));

    unit->setHttpBehaviour (Sim::HttpBehaviour::normal);
    EXPECT_TRUE (fetch (*unit, "/info").startsWith ("HTTP/1.1 200"));
    // Zero means nothing to read: switching to normal does not answer the connection already held
    // silent.
    EXPECT_EQ (hanging.waitUntilReady (true, 0), 0);
}

TEST_F (SimulatedUnitTest, GoesAwayAndComesBackElsewhere)
{
    const auto port = unit->getHttpPort();
    unit->stop();
    EXPECT_EQ (fetch (*unit, "/dinfo"), "no connection");

    // Another loopback address; the HTTP port stays the same and datagrams now come from the new
    // address.
    ASSERT_TRUE (unit->restartAt ("127.0.0.3"));
    EXPECT_EQ (unit->getAddress(), "127.0.0.3");
    EXPECT_EQ (unit->getHttpPort(), port);
    EXPECT_TRUE (fetch (*unit, "/dinfo").contains ("SN12345678"));

    unit->sendDatagramNow();
    juce::String sender;
    EXPECT_TRUE (receiveDatagram (sender).startsWith ("{\"knobs\""));
    EXPECT_EQ (sender, "127.0.0.3");
}

TEST (SimulatedUnitMessages, DiscoveryReplyYieldsTheSerialTheWayAFinderReadsIt)
{
    for (const juce::String serial : { "SN12345678", "ORV-0001" })
    {
        const auto reply = Sim::UnitMessages::makeDiscoveryReply ("ORVELRC", serial);
        const auto colon = reply.indexOf (":");
        // The serial is read from a fixed window, ten characters starting three past the first
        // colon; the eight-character serial checks that this window still gives exactly the
        // serial.
        EXPECT_EQ (reply.substring (colon + 3, colon + 13), serial);
        EXPECT_TRUE (reply.contains (" ORVELRC "));
    }
}
