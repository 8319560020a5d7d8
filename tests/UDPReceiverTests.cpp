#include <gtest/gtest.h>

#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "core/UDPReceiver.h"
#include "core/UdpStreamHub.h"
#include "support/BareProcessor.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/SimulatedUnits.h"
#include "support/SocketFaults.h"

#include <atomic>
#include <fstream>
#include <utility>

using namespace StateIdentifiers;

namespace
{
using TestSupport::freeUdpPort;

constexpr const char* unitA = "127.0.0.2";
constexpr const char* unitB = "127.0.0.3";

const juce::String datagramA ("{\"knobs\":[[1,0,0,0,0],[17,0,0,0,1]], \"comp\":5}");
const juce::String datagramB ("{\"knobs\":[[0,0,0,0,0],[200,0,0,0,0]], \"comp\":9}");

/** The smallest owner of a parameter state: the receiver needs nothing more. */
struct StateHolder : TestSupport::BareProcessor
{
    StateHolder()
        : BareProcessor (makeLayout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ "1", 1 }, "Low Boost",
                                                                 0.0f, 255.0f, 0.0f));
        return layout;
    }
};

/** Records every change of one root property, in order. */
class PropertyRecorder : private juce::ValueTree::Listener
{
public:
    PropertyRecorder (juce::ValueTree stateToWatch, juce::Identifier propertyToRecord)
        : state (std::move (stateToWatch))
        , property (std::move (propertyToRecord))
    {
        state.addListener (this);
    }

    ~PropertyRecorder() override { state.removeListener (this); }

    juce::Array<juce::var> values;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& changed) override
    {
        if (tree == state && changed == property)
            values.add (tree[property]);
    }

    juce::ValueTree state;
    juce::Identifier property;
};

/** One instance's state and receiver, bound to a unit address and port. */
struct Instance
{
    Instance()
        : receiver (std::make_unique<YAV::UDPReceiver> (holder.apvts))
    {
    }

    void bind (const juce::String& ip, int port)
    {
        state().setProperty (DEVICE_IP, ip, nullptr);
        state().setProperty (DEVICE_PORT, port, nullptr);
    }

    juce::ValueTree& state() { return holder.apvts.state; }
    juce::String knobs() { return state()[UDP_JSON_DATA_KNOBS].toString(); }
    juce::String comp() { return state()[UDP_JSON_DATA_COMP].toString(); }
    bool isConnected() { return (bool)state()[UDP_CONNECTED]; }

    StateHolder holder;
    std::unique_ptr<YAV::UDPReceiver> receiver;
};

/** Stands in for a unit: sends datagrams from its own loopback address. */
class UnitSender
{
public:
    explicit UnitSender (const juce::String& address) { bound = socket.bindToPort (0, address); }

    void send (int port, const juce::String& text)
    {
        ASSERT_TRUE (bound);
        ASSERT_EQ (socket.write ("127.0.0.1", port, text.toRawUTF8(), (int)text.getNumBytesAsUTF8()),
                   (int)text.getNumBytesAsUTF8());
    }

    void sendBytes (int port, const void* data, int size)
    {
        ASSERT_EQ (socket.write ("127.0.0.1", port, data, size), size);
    }

private:
    juce::DatagramSocket socket;
    bool bound = false;
};

/** Threads of this process whose name is the port worker's name. */
int countWorkerThreads (int port)
{
    const auto name = "UDP Hub :" + juce::String (port);
    int count = 0;

    for (const auto& task :
         juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == name)
            ++count;

    return count;
}

/** Whether a socket without address reuse could take the port now, that is,
    whether no worker holds it. */
bool portIsFree (int port)
{
    juce::DatagramSocket probe;
    probe.setEnablePortReuse (false);
    return probe.bindToPort (port);
}

/** The descriptor of this process's UDP socket bound to port on every
    address, found through /proc; -1 when there is none. */
int findSocketDescriptorBoundTo (int port)
{
    const auto portHex = juce::String::toHexString (port).paddedLeft ('0', 4).toUpperCase();
    juce::String inode;

    // The kernel's tables report a size of 0, so they are read as streams.
    std::ifstream table ("/proc/net/udp");

    for (std::string line; std::getline (table, line);)
    {
        auto fields = juce::StringArray::fromTokens (juce::String (line), " ", "");
        fields.removeEmptyStrings();

        if (fields.size() > 9 && fields[1] == "00000000:" + portHex)
            inode = fields[9];
    }

    if (inode.isEmpty())
        return -1;

    for (int descriptor = 0; descriptor < 4096; ++descriptor)
        if (juce::File ("/proc/self/fd/" + juce::String (descriptor)).getNativeLinkedTarget() ==
            "socket:[" + inode + "]")
            return descriptor;

    return -1;
}

bool waitFor (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    return TestSupport::runMessageLoopUntil (condition, timeoutMs);
}

/** Sends until the instance has the text: the worker may still be binding. */
bool sendUntilPublished (UnitSender& unit, int port, Instance& instance, const juce::String& text)
{
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        unit.send (port, text);

        if (waitFor (
                [&] {
                    return instance.knobs().isNotEmpty() &&
                           text.startsWith (instance.knobs().dropLastCharacters (2));
                },
                100))
            return true;
    }

    return false;
}

/** A free port that is not the one given. */
int freeUdpPortOtherThan (int taken)
{
    int port = freeUdpPort();

    while (port == taken)
        port = freeUdpPort();

    return port;
}

/** Binds the instance to unit A on the port and sends until the unit's data
    has arrived there and made it connected. */
bool bindUntilConnected (UnitSender& unit, int port, Instance& instance)
{
    instance.bind (unitA, port);
    return sendUntilPublished (unit, port, instance, datagramA) &&
           waitFor ([&] { return instance.isConnected(); });
}

/** Counts the datagrams a port's thread has handed out. Added after a
    receiver, it hears of each datagram only once that receiver has taken it. */
class DatagramCounter : private YAV::UdpStreamHub::Listener
{
public:
    explicit DatagramCounter (int portToWatch)
        : port (portToWatch)
    {
        hub->addListener (port, this);
    }

    ~DatagramCounter() override { hub->removeListener (port, this); }

    int getCount() const { return count; }

    /** Sends the text and returns once the receiver has handled it: taken
        into the state or refused. */
    bool sendAndSettle (UnitSender& unit, const juce::String& text)
    {
        const auto before = count.load();
        unit.send (port, text);

        if (!waitFor ([&] { return count > before; }, 5000))
            return false;

        // The receiver's own handling, when it posted one, is queued before this.
        auto settled = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([settled] { *settled = true; });
        return waitFor ([&] { return settled->load(); }, 5000);
    }

private:
    void datagramReceived (juce::String, juce::String) override { ++count; }
    void tick() override {}

    const int port;
    std::shared_ptr<YAV::UdpStreamHub> hub = YAV::UdpStreamHub::getInstance();
    std::atomic<int> count{ 0 };
};

/** Whether the framework's process-wide string pool already holds name.
    Collects the pool first, so that its next own collection is 30 s away
    and cannot hide a name pooled in between. */
struct StringPoolWatch
{
    StringPoolWatch() { juce::StringPool::getGlobalPool().garbageCollect(); }

    static bool holds (const juce::String& name)
    {
        // A name new to the pool is kept as the string given; a pooled one
        // comes back as the pool's own copy.
        const juce::String fresh (name.toRawUTF8());
        return juce::StringPool::getGlobalPool().getPooledString (fresh).getCharPointer().getAddress() !=
               fresh.getCharPointer().getAddress();
    }
};

/** A processor bound to a simulated unit, datagrams sent from the unit's
    address to its data port, and a counter on that port. On 127.0.0.1: under
    Wine a datagram leaves from there whichever loopback address its socket
    binds. */
class ProcessorFedByTheUnitsAddress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (unit.start());
        httpPort = std::make_unique<TestSupport::ScopedEnvironmentVariable> (
            "YAV_DEVICE_HTTP_PORT", std::to_string (unit.getHttpPort()));
        processor = std::make_unique<YAV::PluginProcessor>();

        state().setProperty (HTTP_PORT, unit.getHttpPort(), nullptr);
        state().setProperty (DEVICE_IP, unit.getAddress(), nullptr);
        state().setProperty (DEVICE_PORT, port, nullptr);
        counter = std::make_unique<DatagramCounter> (port);
    }

    void TearDown() override
    {
        counter.reset();
        processor.reset();
    }

    juce::ValueTree& state() { return processor->apvts.state; }

    float knobValue()
    {
        auto* knob = processor->apvts.getParameter ("1");
        return knob->convertFrom0to1 (knob->getValue());
    }

    juce::var knobOverride()
    {
        return state().getChildWithProperty ("id", "1").getChildWithName (MANUAL_OVERRIDE)[MANUAL_OVERRIDE];
    }

    /** Sends the text until knob 1 shows value: the port's thread may still
        be binding. Once it shows, every datagram sent before it has been
        applied or refused. */
    bool sendUntilKnobShows (const juce::String& text, float value)
    {
        for (int attempt = 0; attempt < 80; ++attempt)
        {
            sender.send (port, text);

            if (waitFor ([&] { return std::abs (knobValue() - value) < 0.01f; }, 100))
                return true;
        }

        return false;
    }

    Sim::SimulatedUnit unit{ TestSupport::quietUnitConfig ("127.0.0.1") };
    UnitSender sender{ unit.getAddress() };
    const int port = freeUdpPort();
    std::unique_ptr<TestSupport::ScopedEnvironmentVariable> httpPort;
    std::unique_ptr<YAV::PluginProcessor> processor;
    std::unique_ptr<DatagramCounter> counter;
};
} // namespace

//==============================================================================
TEST (UDPReceiver, TwoUnitsOnOnePortShareOneWorkerAndEachKeepsItsOwnData)
{
    const int port = freeUdpPort();
    Instance first, second;
    first.bind (unitA, port);
    second.bind (unitB, port);

    UnitSender senderA (unitA), senderB (unitB);
    ASSERT_TRUE (sendUntilPublished (senderA, port, first, datagramA));
    ASSERT_TRUE (sendUntilPublished (senderB, port, second, datagramB));

    EXPECT_EQ (countWorkerThreads (port), 1);

    EXPECT_EQ (first.knobs(), "{\"knobs\":[[1,0,0,0,0],[17,0,0,0,1]]}\"");
    EXPECT_EQ (first.comp(), "{\"comp\":5}");
    EXPECT_EQ (second.knobs(), "{\"knobs\":[[0,0,0,0,0],[200,0,0,0,0]]}\"");
    EXPECT_EQ (second.comp(), "{\"comp\":9}");
    EXPECT_TRUE (first.isConnected());
    EXPECT_TRUE (second.isConnected());
}

TEST (UDPReceiver, LastListenerLeavingEndsTheWorkerBeforeRemovalReturns)
{
    const int port = freeUdpPort();
    UnitSender unit (unitA);

    {
        Instance first, second;
        first.bind (unitA, port);
        second.bind (unitA, port);
        ASSERT_TRUE (sendUntilPublished (unit, port, first, datagramA));

        first.receiver.reset();
        EXPECT_EQ (countWorkerThreads (port), 1) << "one listener is left";

        second.state().setProperty (DEVICE_PORT, 0, nullptr);
        EXPECT_TRUE (portIsFree (port)) << "the worker's socket is closed when the removal returns";

        // The system lists a finished thread for a moment after it ended.
        EXPECT_TRUE (waitFor ([&] { return countWorkerThreads (port) == 0; }, 1000));
    }

    Instance later;
    later.bind (unitA, port);
    EXPECT_TRUE (sendUntilPublished (unit, port, later, datagramB)) << "a later listener gets a new worker";
}

TEST (UDPReceiver, PortChangeMovesTheSubscriptionAndKeepsTheConnectionFlag)
{
    const int oldPort = freeUdpPort();
    const int newPort = freeUdpPortOtherThan (oldPort);
    UnitSender unit (unitA);
    Instance instance;
    ASSERT_TRUE (bindUntilConnected (unit, oldPort, instance));

    PropertyRecorder connectedChanges (instance.state(), UDP_CONNECTED);
    instance.state().setProperty (DEVICE_PORT, newPort, nullptr);

    EXPECT_TRUE (portIsFree (oldPort));
    EXPECT_TRUE (waitFor ([&] { return countWorkerThreads (oldPort) == 0; }, 1000));
    TestSupport::runMessageLoopFor (200);
    EXPECT_TRUE (connectedChanges.values.isEmpty());

    EXPECT_TRUE (sendUntilPublished (unit, newPort, instance, datagramB));
}

TEST (UDPReceiver, EmptiedDeviceIpStopsWithAReasonOnlyWhenConnected)
{
    const int port = freeUdpPort();
    UnitSender unit (unitA);

    Instance connected;
    connected.bind (unitA, port);
    ASSERT_TRUE (sendUntilPublished (unit, port, connected, datagramA));
    ASSERT_TRUE (waitFor ([&] { return connected.isConnected(); }));

    connected.state().setProperty (DEVICE_IP, juce::String(), nullptr);
    EXPECT_TRUE (waitFor ([&] { return !connected.isConnected(); }));
    EXPECT_EQ (connected.state()[UDP_CONNECTION_REASON].toString(), "Receiver stopped");
    EXPECT_TRUE (portIsFree (port));

    Instance silent;
    silent.bind (unitB, port + 50);
    silent.state().setProperty (DEVICE_IP, juce::String(), nullptr);
    TestSupport::runMessageLoopFor (300);
    EXPECT_FALSE (silent.state().hasProperty (UDP_CONNECTED));
    EXPECT_FALSE (silent.state().hasProperty (UDP_CONNECTION_REASON));
}

TEST (UDPReceiver, DatagramsFromOtherSendersAreIgnoredEntirely)
{
    const int port = freeUdpPort();
    Instance instance;
    instance.bind (unitA, port);

    UnitSender stranger (unitB);

    for (int i = 0; i < 10; ++i)
    {
        stranger.send (port, datagramB);
        TestSupport::runMessageLoopFor (50);
    }

    EXPECT_TRUE (instance.knobs().isEmpty());
    EXPECT_FALSE (instance.state().hasProperty (UDP_CONNECTED)) << "a stranger is no sign of the unit's life";
}

TEST (UDPReceiver, SameDatagramTwiceIsOneChange)
{
    const int port = freeUdpPort();
    UnitSender unit (unitA);
    Instance instance;
    instance.bind (unitA, port);
    ASSERT_TRUE (sendUntilPublished (unit, port, instance, datagramA));

    PropertyRecorder knobChanges (instance.state(), UDP_JSON_DATA_KNOBS);
    PropertyRecorder compChanges (instance.state(), UDP_JSON_DATA_COMP);
    unit.send (port, datagramA);
    unit.send (port, datagramA);
    TestSupport::runMessageLoopFor (300);
    EXPECT_TRUE (knobChanges.values.isEmpty());
    EXPECT_TRUE (compChanges.values.isEmpty());

    unit.send (port, datagramB);
    unit.send (port, datagramB);
    ASSERT_TRUE (waitFor ([&] { return knobChanges.values.size() == 1; }));
    TestSupport::runMessageLoopFor (300);
    EXPECT_EQ (knobChanges.values.size(), 1);
    EXPECT_EQ (compChanges.values.size(), 1);
}

TEST (UDPReceiver, SplitsEachDatagramIntoKnobsAndCompTexts)
{
    struct Case
    {
        const char* datagram;
        const char* knobs;
        const char* comp;
    };

    const Case cases[] = {
        { "{\"knobs\":[[3,0,0,0,0]], \"comp\":7}", "{\"knobs\":[[3,0,0,0,0]]}\"", "{\"comp\":7}" },
        { "{\"knobs\":[[4,0,0,0,0]],\n\t \"comp\":8}", "{\"knobs\":[[4,0,0,0,0]]}\"", "{\t \"comp\":8}" },
        { "{\"knobs\":[[5,0,0,0,0]],", "{\"knobs\":[[5,0,0,0,0]]}\"", "{" },
        { "{\"knobs\":[[6,0,0,0,0]],\"comp\":2}", "{\"knobs\":[[6,0,0,0,0]]}\"", "{comp\":2}" },
        { "{\"knobs\":[[7,0,0,0,0]], \"comp\":1} ]], tail", "{\"knobs\":[[7,0,0,0,0]]}\"",
          "{\"comp\":1} ]], tail" },
    };

    const int port = freeUdpPort();
    UnitSender unit (unitA);
    Instance instance;
    instance.bind (unitA, port);

    for (const auto& c : cases)
    {
        ASSERT_TRUE (sendUntilPublished (unit, port, instance, c.datagram)) << c.datagram;
        ASSERT_TRUE (waitFor ([&] { return instance.comp() == c.comp; })) << c.datagram;
        EXPECT_EQ (instance.knobs(), c.knobs);
    }
}

// The texts go into the state, which is saved with the project: a datagram
// far longer than the unit's data never reaches it.
TEST (UDPReceiver, ADatagramLongerThanTheUnitsDataIsNotStored)
{
    const int port = freeUdpPort();
    UnitSender unit (unitA);
    Instance instance;
    instance.bind (unitA, port);
    ASSERT_TRUE (sendUntilPublished (unit, port, instance, datagramA));
    PropertyRecorder knobChanges (instance.state(), UDP_JSON_DATA_KNOBS);

    const auto padded = "{\"knobs\":[[2,0,0,0,0]], \"comp\":3, \"pad\":\"" +
                        juce::String::repeatedString ("x", 17000) + "\"}";
    unit.send (port, padded);
    unit.send (port, datagramB);

    ASSERT_TRUE (waitFor ([&] { return instance.knobs().contains ("[[0,"); }));
    EXPECT_EQ (knobChanges.values.size(), 1) << "only the unit's own data";
    EXPECT_LT (instance.comp().length(), 100);
}

TEST (UDPReceiver, BytesAreLatin1AndTheTextEndsAtTheFirstZero)
{
    const int port = freeUdpPort();
    UnitSender unit (unitA);
    Instance instance;
    instance.bind (unitA, port);
    ASSERT_TRUE (sendUntilPublished (unit, port, instance, datagramA));

    const char bytes[] = "{\"knobs\":[[1,0,0,0,0]], \"c\xe9\":1}\0{\"knobs\":[[9]],";
    unit.sendBytes (port, bytes, (int)sizeof (bytes) - 1);

    ASSERT_TRUE (waitFor ([&] { return instance.comp() != "{\"comp\":5}"; }));
    EXPECT_EQ (instance.comp(), juce::String (juce::CharPointer_UTF8 ("{\"c\xc3\xa9\":1}")));
    EXPECT_EQ (instance.knobs(), "{\"knobs\":[[1,0,0,0,0]]}\"");
}

TEST (UDPReceiver, HeartbeatTimesOutOnceAfterSilenceAndDatagramsWithoutKnobsKeepItAlive)
{
    const int port = freeUdpPort();
    UnitSender unit (unitA);
    Instance instance;
    ASSERT_TRUE (bindUntilConnected (unit, port, instance));
    EXPECT_EQ (instance.state()[UDP_CONNECTION_REASON].toString(), "Receiving data");

    PropertyRecorder connectedChanges (instance.state(), UDP_CONNECTED);
    PropertyRecorder knobChanges (instance.state(), UDP_JSON_DATA_KNOBS);

    // Four seconds of datagrams the receiver cannot split.
    for (int i = 0; i < 16; ++i)
    {
        unit.send (port, "{\"status\":\"alive\"}");
        TestSupport::runMessageLoopFor (250);
    }

    EXPECT_TRUE (connectedChanges.values.isEmpty());
    EXPECT_TRUE (knobChanges.values.isEmpty());

    ASSERT_TRUE (waitFor ([&] { return !instance.isConnected(); }, 6000));
    EXPECT_EQ (instance.state()[UDP_CONNECTION_REASON].toString(), "Heartbeat timeout");

    TestSupport::runMessageLoopFor (3500);
    EXPECT_EQ (connectedChanges.values, juce::Array<juce::var>{ false })
        << "silence while not connected is quiet";

    unit.send (port, datagramB);
    EXPECT_TRUE (waitFor ([&] { return instance.isConnected(); }));
    EXPECT_EQ (instance.state()[UDP_CONNECTION_REASON].toString(), "Receiving data");
}

TEST (UDPReceiver, APortThatCannotBeBoundAtFirstIsRetried)
{
    const int port = freeUdpPort();
    auto blocker = std::make_unique<juce::DatagramSocket>();
    blocker->setEnablePortReuse (false);
    ASSERT_TRUE (blocker->bindToPort (port));

    UnitSender unit (unitA);
    Instance instance;
    instance.bind (unitA, port);
    EXPECT_TRUE (waitFor ([&] { return countWorkerThreads (port) == 1; }));

    TestSupport::runMessageLoopFor (700);
    EXPECT_TRUE (instance.knobs().isEmpty());

    blocker.reset();
    EXPECT_TRUE (sendUntilPublished (unit, port, instance, datagramA));
}

TEST (UDPReceiver, SilenceOnAPortThatCannotBeBoundEndsTheConnection)
{
    const int port = freeUdpPort();
    const int heldPort = freeUdpPortOtherThan (port);
    UnitSender unit (unitA);
    Instance instance;
    ASSERT_TRUE (bindUntilConnected (unit, port, instance));

    // The data port moves to one that another socket holds: nothing can
    // arrive, whatever the unit sends.
    juce::DatagramSocket blocker;
    blocker.setEnablePortReuse (false);
    ASSERT_TRUE (blocker.bindToPort (heldPort));
    instance.state().setProperty (DEVICE_PORT, heldPort, nullptr);

    EXPECT_TRUE (waitFor ([&] { return !instance.isConnected(); }, 8000));
    EXPECT_EQ (instance.state()[UDP_CONNECTION_REASON].toString(), "Heartbeat timeout");
}

TEST (UDPReceiver, ASocketErrorWhileReceivingRebindsUntilThePortIsFreeAgain)
{
    // The fault is made through the descriptor table, which only Linux shows.
    if ((juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Linux) == 0)
        GTEST_SKIP();

    const int port = freeUdpPort();
    UnitSender unit (unitA);
    Instance instance;
    instance.bind (unitA, port);
    ASSERT_TRUE (sendUntilPublished (unit, port, instance, datagramA));

    const auto descriptor = findSocketDescriptorBoundTo (port);
    ASSERT_GE (descriptor, 0);

    // A pending error on the worker's socket makes its next wait fail: it
    // closes the socket, which frees the port, and another socket then holds
    // the port while the worker tries to bind it again. The error is left on
    // the socket from the worker's own thread, between two of its waits, so
    // that no other thread uses the descriptor the worker closes.
    struct SocketBreaker : YAV::UdpStreamHub::Listener
    {
        void datagramReceived (juce::String, juce::String) override {}

        void tick() override
        {
            if (descriptor >= 0)
                broken = TestSupport::leavePendingSocketError (std::exchange (descriptor, -1), deadPort);
        }

        int descriptor = -1, deadPort = 0;
        std::atomic<bool> broken{ false };
    } breaker;

    breaker.descriptor = descriptor;
    breaker.deadPort = freeUdpPort();
    auto hub = YAV::UdpStreamHub::getInstance();
    hub->addListener (port, &breaker);
    const auto wasBroken = waitFor ([&] { return breaker.broken.load(); });
    hub->removeListener (port, &breaker);
    ASSERT_TRUE (wasBroken);

    auto blocker = std::make_unique<juce::DatagramSocket>();
    blocker->setEnablePortReuse (false);
    auto blocked = false;

    for (int attempt = 0; attempt < 500 && !blocked; ++attempt)
        if (!(blocked = blocker->bindToPort (port)))
            juce::Thread::sleep (1);

    ASSERT_TRUE (blocked);
    TestSupport::runMessageLoopFor (1500);
    blocker.reset();

    EXPECT_TRUE (sendUntilPublished (unit, port, instance, datagramB))
        << "the worker keeps binding until the port is free again";
}

TEST (UDPReceiver, WorkPostedBeforeTheReceiverIsDestroyedDoesNothing)
{
    const int port = freeUdpPort();
    UnitSender unit (unitA);
    Instance instance;
    instance.bind (unitA, port);
    ASSERT_TRUE (sendUntilPublished (unit, port, instance, datagramA));

    PropertyRecorder knobChanges (instance.state(), UDP_JSON_DATA_KNOBS);

    // Let the worker post without giving the message loop a turn.
    unit.send (port, datagramB);
    juce::Thread::sleep (300);
    instance.receiver.reset();

    TestSupport::runMessageLoopFor (300);
    EXPECT_TRUE (knobChanges.values.isEmpty());
}

TEST (UdpStreamHub, GetInstanceSharesTheLiveHubAndMakesANewOneAfterTheLast)
{
    auto first = YAV::UdpStreamHub::getInstance();
    auto again = YAV::UdpStreamHub::getInstance();
    EXPECT_EQ (first, again);

    std::weak_ptr<YAV::UdpStreamHub> watcher = first;
    first.reset();
    again.reset();
    EXPECT_TRUE (watcher.expired());
    EXPECT_NE (YAV::UdpStreamHub::getInstance(), nullptr);
}

//==============================================================================
// Anyone on the network can send a datagram with the unit's address as its
// source. These texts once passed a guard that read another grammar than the
// parser behind it and ended the host (a stack exhausted by nesting, signed
// overflow on long numbers); they must leave the processor as it was.
TEST_F (ProcessorFedByTheUnitsAddress, ForgedDatagramsChangeNothingAndLaterDataStillLands)
{
    // Each good datagram puts a new value on knob 1.
    int marker = 0;
    const auto sendMarkerAndWait = [&]
    {
        const auto value = (float)(++marker * 10);
        return sendUntilKnobShows ("{\"knobs\":[[0,0,0,0,0],[" + juce::String (value) +
                                       ",0,0,0,1]], \"comp\":" + juce::String (marker) + "}",
                                   value);
    };

    ASSERT_TRUE (sendMarkerAndWait());
    ASSERT_FALSE ((bool)state()[PLUGIN_INIT]);

    const juce::String forged[] = {
        // Far deeper than the JSON reader takes, short enough to be stored.
        "{\"knobs\":[['\"'," + juce::String::repeatedString ("[", 4000) + "]],\"comp\":1}",
        "{\"knobs\":[['\"',99999999999999999999]],\"comp\":1}",
        "{\"knobs\":[[-\"99999999999999999999\"]],\"comp\":1}",
    };

    for (const auto& text : forged)
    {
        SCOPED_TRACE (text.substring (0, 60).toStdString());
        const auto before = knobValue();
        const auto knobsText = state()[UDP_JSON_DATA_KNOBS].toString();

        ASSERT_TRUE (counter->sendAndSettle (sender, text));

        EXPECT_EQ (state()[UDP_JSON_DATA_KNOBS].toString(), knobsText) << "a refused text is not stored";
        EXPECT_FLOAT_EQ (knobValue(), before);
        EXPECT_TRUE ((bool)knobOverride()) << "the override flags stay as the last good data set them";

        ASSERT_TRUE (sendMarkerAndWait()) << "data after the forged datagram still lands";
    }
}

//==============================================================================
// A burst of datagrams costs the message thread one handling, which publishes
// the newest; the datagrams of a burst never queue up one call each.
TEST (UDPReceiver, ABurstOfDatagramsIsPublishedOnceWithTheNewest)
{
    const int port = freeUdpPort();
    UnitSender unit (unitA);
    Instance instance;
    ASSERT_TRUE (bindUntilConnected (unit, port, instance));

    DatagramCounter counter (port);
    PropertyRecorder knobChanges (instance.state(), UDP_JSON_DATA_KNOBS);
    PropertyRecorder compChanges (instance.state(), UDP_JSON_DATA_COMP);
    constexpr int burst = 50;

    // The message thread gets no turn until the port's thread has taken all.
    for (int i = 1; i <= burst; ++i)
    {
        unit.send (port,
                   "{\"knobs\":[[" + juce::String (i) + ",0,0,0,0]], \"comp\":" + juce::String (i) + "}");
        juce::Thread::sleep (1);
    }

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (counter.getCount() < burst && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (5);

    ASSERT_EQ (counter.getCount(), burst);
    ASSERT_TRUE (waitFor ([&] { return instance.comp() == "{\"comp\":50}"; }));
    TestSupport::runMessageLoopFor (200);

    ASSERT_EQ (knobChanges.values.size(), 1);
    ASSERT_EQ (compChanges.values.size(), 1);
    EXPECT_EQ (knobChanges.values[0].toString(), "{\"knobs\":[[50,0,0,0,0]]}\"");
    EXPECT_EQ (compChanges.values[0].toString(), "{\"comp\":50}");
}

// A datagram is the unit's data whole or not at all, each of its halves
// counts only for its own member, and no member name of it enters the
// process-wide string pool.
TEST_F (ProcessorFedByTheUnitsAddress, DatagramsReachTheProcessorWholeOrNotAtAll)
{
    ASSERT_TRUE (sendUntilKnobShows ("{\"knobs\":[[0,0,0,0,false],[20,0,0,0,false]], \"comp\":2}", 20.0f));
    ASSERT_EQ ((int)state()[COMP], 2);

    struct Case
    {
        const char* name;
        juce::String datagram;
        float knob1;
        bool override1;
        int comp;
    };

    const StringPoolWatch pool;
    const auto unseen = [] { return "n" + juce::Uuid().toString(); };
    const auto nameInKnobs = unseen(), nameInComp = unseen();

    const Case cases[] = {
        { "a knobs element that is not an array",
          "{\"knobs\": [[0,0,0,0,false],[200,0,0,0,true],7,[0]], \"comp\": 1}", 20.0f, false, 2 },
        { "a meter half with knobs of its own",
          "{\"knobs\":[[0,0,0,0,false],[50,0,0,0,false]], \"comp\":3, "
          "\"knobs\":[[0,0,0,0,true],[90,0,0,0,true]]}",
          50.0f, false, 3 },
        { "a knobs half with a comp of its own",
          "{\"comp\":4, \"knobs\":[[0,0,0,0,false],[60,0,0,0,false]], \"comp\":\"no\"}", 60.0f, false, 3 },
        { "names the unit never sends",
          "{\"" + nameInKnobs + "\":1, \"knobs\":[[0,0,0,0,false],[70,0,0,0,true]], \"" + nameInComp +
              "\":2, \"comp\":5}",
          70.0f, true, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (counter->sendAndSettle (sender, c.datagram));

        EXPECT_FLOAT_EQ (knobValue(), c.knob1);
        EXPECT_EQ ((bool)knobOverride(), c.override1);
        EXPECT_EQ ((int)state()[COMP], c.comp);
    }

    EXPECT_FALSE (StringPoolWatch::holds (nameInKnobs));
    EXPECT_FALSE (StringPoolWatch::holds (nameInComp));
}
