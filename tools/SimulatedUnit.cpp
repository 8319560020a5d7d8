/*
 * Plays one unit on the network by joining an HTTP server, a UDP peer and one long-lived
 * UnitState. start binds HTTP first, then builds a fresh UDP peer from the config and that same
 * state, so knob values survive stop and restart. Connection threads call back into respond, which
 * records the peer, may inject a failure, applies knob queries, logs the request and builds the
 * reply. lifeLock guards the config and the peer, while failure injection and reply delays each
 * have a lock of their own.
 */
#include "SimulatedUnit.h"

#include "UnitMessages.h"

namespace Sim
{

SimulatedUnit::SimulatedUnit (SimulatedUnitConfig c)
    : config (std::move (c))
{
    // The configured bounds go through the same clamping as later calls, so min above max or
    // negative values still give a usable range.
    setReplyDelay (config.replyDelayMinMs, config.replyDelayMaxMs);
}

SimulatedUnit::~SimulatedUnit()
{
    stop();
}

bool SimulatedUnit::start()
{
    const std::lock_guard<std::mutex> guard (lifeLock);
    // Whatever is running is torn down first, so a second start rebinds rather than leaving an old
    // server or peer behind.
    stopLocked();

    if (!httpServer.start (config.address, config.httpPort))
        return false;

    // Keeps the port across restarts when any free port was asked for.
    config.httpPort = httpServer.getBoundPort();

    // A new peer is built on every start from the current config; only the shared state carries
    // knob values across restarts.
    udpPeer = std::make_unique<UnitUdpPeer> (config, state);
    // Hands over a pause set while stopped, so it holds from the first datagram.
    udpPeer->setStreamPaused (streamPaused);

    if (!udpPeer->start())
    {
        // Also closes the HTTP server already bound, so a half-started unit is not left listening.
        stopLocked();
        return false;
    }

    running = true;
    return true;
}

void SimulatedUnit::stop()
{
    const std::lock_guard<std::mutex> guard (lifeLock);
    stopLocked();
}

// The caller must hold lifeLock. The state is left untouched, which is why knobs outlive a stop.
void SimulatedUnit::stopLocked()
{
    httpServer.stop();
    udpPeer.reset();
    running = false;
}

bool SimulatedUnit::restartAt (const juce::String& newAddress)
{
    {
        // The lock is dropped before start, which takes lifeLock itself, and std::mutex is not
        // recursive. httpPort already holds the bound port, so the unit comes back on the same
        // port.
        const std::lock_guard<std::mutex> guard (lifeLock);
        stopLocked();
        config.address = newAddress;
    }

    return start();
}

//==============================================================================
void SimulatedUnit::setKnob (int index, float value)
{
    state.setKnob (index, value);
}
float SimulatedUnit::getKnob (int index) const
{
    return state.getKnob (index);
}
void SimulatedUnit::setOverride (int index, bool isOverridden)
{
    state.setOverride (index, isOverridden);
}
void SimulatedUnit::setMeter (int level)
{
    state.setMeter (level);
}

void SimulatedUnit::setStreamPaused (bool shouldPause)
{
    // Stored under lifeLock as well as forwarded, because start hands the stored value to each new
    // peer.
    const std::lock_guard<std::mutex> guard (lifeLock);
    streamPaused = shouldPause;

    if (udpPeer != nullptr)
        udpPeer->setStreamPaused (shouldPause);
}

void SimulatedUnit::setHttpBehaviour (HttpBehaviour newBehaviour, int httpDelayMs)
{
    delayMs = httpDelayMs;
    behaviour = newBehaviour;
}

void SimulatedUnit::failNextRequests (const juce::String& target, int count)
{
    const std::lock_guard<std::mutex> guard (failingLock);
    failingTarget = target;
    failuresLeft = count;
}

bool SimulatedUnit::takeFailureFor (const juce::String& target)
{
    const std::lock_guard<std::mutex> guard (failingLock);

    // Exact match only: with target "/info", a request for "/dinfo" or "/info?x" neither fails nor
    // uses up a count. With count 2, the first two "/info" requests fail and the third is
    // answered.
    if (failuresLeft <= 0 || target != failingTarget)
        return false;

    --failuresLeft;
    return true;
}

void SimulatedUnit::setKeepsWholePositions (bool shouldKeepWholePositions)
{
    state.setKeepsWholePositions (shouldKeepWholePositions);
}

void SimulatedUnit::setReplyDelay (int minMs, int maxMs)
{
    const std::lock_guard<std::mutex> guard (replyDelayLock);
    // Bounds are ordered and clamped to zero: (400, 150) gives 150..400, (-5, 20) gives 0..20,
    // (-5, -1) gives 0..0.
    replyDelayMinMs = juce::jmax (0, juce::jmin (minMs, maxMs));
    replyDelayMaxMs = juce::jmax (0, minMs, maxMs);
}

int SimulatedUnit::nextReplyDelayMs()
{
    const std::lock_guard<std::mutex> guard (replyDelayLock);
    const auto spread = replyDelayMaxMs - replyDelayMinMs;
    // nextInt (spread + 1) yields 0..spread inclusive, so for 150..400 it draws from 251 values.
    // The lock serialises connection threads sharing the one generator.
    return replyDelayMinMs + (spread > 0 ? replyDelayRandom.nextInt (spread + 1) : 0);
}

void SimulatedUnit::sendDatagramNow()
{
    const std::lock_guard<std::mutex> guard (lifeLock);

    if (udpPeer != nullptr)
        udpPeer->sendDatagramNow();
}

void SimulatedUnit::sendBeaconNow()
{
    const std::lock_guard<std::mutex> guard (lifeLock);

    if (udpPeer != nullptr)
        udpPeer->sendBeaconNow();
}

juce::StringArray SimulatedUnit::getRequestLog() const
{
    return state.getRequestLog();
}
std::vector<double> SimulatedUnit::getRequestTimes() const
{
    return state.getRequestTimes();
}
void SimulatedUnit::clearRequestLog()
{
    state.clearRequestLog();
}
bool SimulatedUnit::waitForRequests (int count, int timeoutMs) const
{
    return state.waitForRequests (count, timeoutMs);
}

int SimulatedUnit::getHttpPort() const
{
    const std::lock_guard<std::mutex> guard (lifeLock);
    return config.httpPort;
}

juce::String SimulatedUnit::getAddress() const
{
    const std::lock_guard<std::mutex> guard (lifeLock);
    return config.address;
}

juce::String SimulatedUnit::getSerial() const
{
    return config.serial;
}

//==============================================================================
juce::String SimulatedUnit::respond (const juce::String& target, const juce::String& peerAddress,
                                     HttpBehaviour currentBehaviour)
{
    // Recorded for every request, whatever the behaviour, so an empty dataTarget streams to
    // whoever last spoke over HTTP.
    state.setLastPeer (peerAddress);

    // Injected failures apply only under normal behaviour; each one becomes a 500 reply and uses
    // up one count.
    if (currentBehaviour == HttpBehaviour::normal && takeFailureFor (target))
        currentBehaviour = HttpBehaviour::serverError;

    // The knob is applied before the request is logged, so that a test that
    // waits for the log can read the new value at once.
    const auto answers = currentBehaviour != HttpBehaviour::silent;
    const auto pageFound =
        currentBehaviour != HttpBehaviour::notFound && currentBehaviour != HttpBehaviour::serverError;

    // Only a request that will get a real page changes a knob. Silent, 404 and 500 requests are
    // still logged but leave the state alone.
    if (answers && pageFound && target.startsWith ("/knob?"))
        state.applyKnobQuery (target.fromFirstOccurrenceOf ("?", false, false));

    state.logRequest (target);

    // Error and short behaviours answer every target alike. The rest fall through to the page for
    // the target, and the connection adds any delay or chunking.
    switch (currentBehaviour)
    {
        case HttpBehaviour::notFound:
            return UnitMessages::makeHttpReply (404, "Not Found", UnitMessages::makeNotFoundBody());
        case HttpBehaviour::serverError:
            return UnitMessages::makeHttpReply (500, "Internal Server Error", "Internal Server Error\r\n");
        case HttpBehaviour::shortPage:
            return UnitMessages::makeShortReply (config.deviceName);
        case HttpBehaviour::normal:
        case HttpBehaviour::silent:
        case HttpBehaviour::closeAtOnce:
        case HttpBehaviour::slow:
        case HttpBehaviour::inPieces:
            break;
    }

    return pageFor (target);
}

juce::String SimulatedUnit::pageFor (const juce::String& target)
{
    // Targets are matched exactly, so "/info?x" or "/dinfo/" get the 404 page.
    if (target == "/dinfo")
        return UnitMessages::makeHttpReply (
            200, "OK", UnitMessages::makeDeviceInfoBody (config.deviceName, config.serial));

    if (target == "/info")
        return UnitMessages::makeHttpReply (200, "OK",
                                            UnitMessages::makeInfoBody (config.dataPort, config.deviceName));

    if (target.startsWith ("/knob?"))
        return UnitMessages::makeHttpReply (200, "OK", "OK\r\n");

    return UnitMessages::makeHttpReply (404, "Not Found", UnitMessages::makeNotFoundBody());
}

} // namespace Sim
