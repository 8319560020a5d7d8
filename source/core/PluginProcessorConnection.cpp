#include "PluginProcessor.h"

#include "PluginProcessorReconnectRequest.h"
#include "InstanceRegistry.h"
#include "MessageThreadCall.h"
#include "StateIdentifiers.h"
#include "editor/InfoWindow.h"
#include "yav_broadcast/Broadcast.h"
#include "yav_device_finder/DeviceFinder.h"
#include "yav_tcp_ip/TcpIp.h"

#include <utility>

namespace YAV
{

using namespace StateIdentifiers;

namespace
{
constexpr juce::int64 reconnectIntervalMs = 5000;
constexpr juce::int64 sweepIntervalMs = 15000;
constexpr int sweepRandomPartMs = 5000;
constexpr int beaconListenForAttemptMs = 1500;

const juce::String serialQueryFailed ("Error");

juce::String describeMissingHeldDevice (const juce::String& heldSerial)
{
    return "Saved device " + heldSerial +
           " isn't on the network. Keeping your settings until it returns. Change Device switches to another "
           "unit (held settings are replaced unless you save a preset first).";
}

juce::String describeDiscardQuestion (const juce::String& heldSerial, const juce::String& foundSerial,
                                      const juce::String& foundIp)
{
    return "This plugin still holds the settings of device " + heldSerial +
           ", which isn't on the network right now. Connecting to another device (" + foundSerial + " at " +
           foundIp +
           ") will replace them with that device's current settings.\n\nSave a preset first if you want "
           "to keep them.";
}

bool isBlank (const juce::String& text)
{
    return text.trim().isEmpty();
}
} // namespace

//==============================================================================
void PluginProcessor::timerCallback()
{
    if (shuttingDown)
        return;

    if (hostBypassEdgePending.exchange (false))
        handleHostBypassEdge();

    if (unitReleasedForBypass)
        return;

    startupComplete = true;

    const auto connected = (bool)apvts.state.getProperty (CONNECTION, false);
    const auto now = getWallClockMillis();

    if (reconnectInFlight || sweepInFlight)
        return;

    if (connected)
    {
        if (now - lastSweepTime >= sweepIntervalMs + sweepDelay)
        {
            lastSweepTime = now;
            sweepDelay = juce::Random::getSystemRandom().nextInt (sweepRandomPartMs);
            runDiscoverySweep();
        }
    }
    else if (now - lastReconnectTime >= reconnectIntervalMs)
    {
        // Stamped even when the kick is refused, so that an instance waiting
        // for its first editor does not try on every tick once it may.
        lastReconnectTime = now;
        kickReconnect();
    }
}

juce::int64 PluginProcessor::getWallClockMillis() const
{
    return juce::Time::currentTimeMillis();
}

//==============================================================================
void PluginProcessor::kickReconnect()
{
    if (shuttingDown || unitReleasedForBypass || !startupComplete || !editorCreated)
        return;

    if (reconnectInFlight.exchange (true))
        return;

    workerPool.addJob ([this, request = makeReconnectRequest()] { attemptReconnect (request); });
}

PluginProcessor::ReconnectRequest PluginProcessor::makeReconnectRequest()
{
    const auto& state = apvts.state;

    ReconnectRequest request;
    request.ip = state[DEVICE_IP].toString();
    request.serial = state[SERIAL].toString();
    request.slaveIp = state[SLAVE_CONNECTED_IP].toString();
    getHeldDevice (request.heldSerial, request.heldIp);
    request.instanceCount = instanceRegistry->getNumInstances();
    request.owner = this;
    return request;
}

void PluginProcessor::attemptReconnect (const ReconnectRequest& request)
{
    if (abandonAttemptForShutdown())
        return;

    const std::lock_guard<std::mutex> lock (reconnectLock);

    if (abandonAttemptForShutdown())
        return;

    auto found = checkTargetDirectly (request);

    // Between the stages as well: the destructor waits for this job, and
    // nothing it could find would be used any more.
    if (found.first.isEmpty() && request.instanceCount <= 1)
    {
        if (abandonAttemptForShutdown())
            return;

        found = searchWithFinder (request);
    }

    if (found.first.isEmpty())
    {
        if (abandonAttemptForShutdown())
            return;

        found = searchByBeacons (request);
    }

    if (found.first.isEmpty())
    {
        const auto keepsHeldSettings = request.instanceCount > 1 && request.heldSerial.isNotEmpty();
        setArbitrationReason (request.owner, keepsHeldSettings
                                                 ? describeMissingHeldDevice (request.heldSerial)
                                                 : juce::String());
        reconnectInFlight = false;
        return;
    }

    setArbitrationReason (request.owner, {});
    const auto port = deviceFinder->getDevicePort (found.first);

    // reconnectInFlight stays claimed until the message thread has dealt
    // with the result, so no second attempt overtakes this one.
    MessageThreadCall::post (request.owner, [found, port] (PluginProcessor& processor)
                             { processor.handleReconnectResult (found.first, found.second, port); });
}

bool PluginProcessor::abandonAttemptForShutdown()
{
    if (!shuttingDown)
        return false;

    reconnectInFlight = false;
    return true;
}

DeviceListEntry PluginProcessor::checkTargetDirectly (const ReconnectRequest& request)
{
    const auto ip = request.getTargetIp();
    const auto serial = request.getTargetSerial();

    if (ip.isEmpty() || serial.isEmpty())
        return {};

    const auto answer = deviceFinder->GetSerialFromDevice (ip);

    if (answer == serialQueryFailed || answer != serial)
        return {};

    return { ip, answer };
}

DeviceListEntry PluginProcessor::searchWithFinder (const ReconnectRequest& request)
{
    if (deviceFinder->findDevice() == -1)
        return {};

    DeviceList candidates;
    juce::String lastAdoptedIp;

    {
        const juce::ScopedLock listLock (broadcast->listLock);

        for (int i = 0; i < broadcast->deviceCount; ++i)
        {
            // StringArray's operator[] gives an empty text past the end.
            const auto ip = broadcast->ipList[i];
            const auto serial = broadcast->serialList[i];

            if (ip.isNotEmpty() && serial.isNotEmpty())
                candidates.emplace_back (ip, serial);
        }

        lastAdoptedIp = broadcast->foundIp;
    }

    if (candidates.empty())
    {
        const auto ip = lastAdoptedIp.isNotEmpty() ? lastAdoptedIp : request.slaveIp;

        if (ip.isNotEmpty())
            candidates.emplace_back (ip, deviceFinder->GetSerialFromDevice (ip));
    }

    if (candidates.empty())
        return {};

    // The sweep's token may be cut short; the unit's own page has the serial.
    const auto ip = request.chooseFrom (candidates).first;
    return { ip, deviceFinder->GetSerialFromDevice (ip) };
}

DeviceListEntry PluginProcessor::searchByBeacons (const ReconnectRequest& request)
{
    const auto heard = listenForBeacons (beaconListenForAttemptMs);
    publishDeviceList (request.owner, heard);

    if (heard.empty())
        return {};

    return request.chooseFrom (heard);
}

//==============================================================================
void PluginProcessor::handleReconnectResult (const juce::String& ip, const juce::String& serial, int port)
{
    // An attempt that was under way when the host began to bypass must not
    // bind the unit again; the end of the bypass starts a fresh one.
    if (unitReleasedForBypass)
    {
        reconnectInFlight = false;
        return;
    }

    juce::String held, heldAddress;
    getHeldDevice (held, heldAddress);

    if (held.isEmpty() || held == serial)
    {
        applyConnection (ip, serial, port);
        return;
    }

    apvts.state.setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);

    if ((serial == answeredSerial && userDeclined) || getActiveEditor() == nullptr || dialogOpen)
    {
        reconnectInFlight = false;
        return;
    }

    dialogOpen = true;
    answeredSerial = serial;
    reconnectInFlight = false;

    askToDiscardSettings (
        describeDiscardQuestion (held, serial, ip),
        [this, owner = juce::WeakReference<PluginProcessor> (this), ip, serial, port] (bool connect)
        {
            if (owner.get() != nullptr)
                answerDiscardQuestion (connect, ip, serial, port);
        });
}

void PluginProcessor::askToDiscardSettings (const juce::String& message, std::function<void (bool)> onAnswer)
{
    // The window owns itself and answers once, also when it is closed; the
    // handle lets the destructor close it, since its code goes with the
    // plug-in when the host unloads it.
    askedQuestion = true;
    questionWindow = new InfoWindow ("Discard current settings?", message, "Connect anyway", "Cancel",
                                     std::move (onAnswer));
}

void PluginProcessor::closeOpenWindows()
{
    // The question and every window the editor opened for this instance go
    // with it, since their code goes with the plug-in. Deleting a window
    // gives no answer: the processor is going.
    auto close = [this]
    {
        delete questionWindow.getComponent();
        openWindows.closeAll();
    };

    if (MessageThreadCall::isCurrentThread())
    {
        close();
        return;
    }

    // Components belong to the message thread. A host that destroys the
    // instance elsewhere waits for it here, but only when a window was ever
    // opened: the instances hosts build just to scan never take the lock.
    if (askedQuestion || openWindows.anyEverOpened())
    {
        const juce::MessageManagerLock messageThreadLock;
        close();
    }
}

void PluginProcessor::answerDiscardQuestion (bool connect, const juce::String& ip, const juce::String& serial,
                                             int port)
{
    dialogOpen = false;

    if (!connect)
    {
        userDeclined = true;
        return;
    }

    userDeclined = false;

    {
        const std::lock_guard<std::mutex> lock (heldDeviceLock);
        heldSerial = serial;
    }

    guardDeviceValues = false;
    pushOnReconnect = false;
    applyConnection (ip, serial, port);
}

//==============================================================================
void PluginProcessor::applyConnection (const juce::String& ip, const juce::String& serial, int port)
{
    applyingConnection = true;
    const auto pushWanted = pushOnReconnect;

    auto& state = apvts.state;
    state.setProperty (DEVICE_IP, ip, nullptr);

    if (port > 0)
        state.setProperty (DEVICE_PORT, port, nullptr);

    state.setProperty (SERIAL, serial, nullptr);
    state.setProperty (CONNECTION, port > 0, nullptr);
    state.setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);

    const auto heldBefore = copyHeldSerial();
    applyingConnection = false;

    // reconnectInFlight stays claimed while the reachability check runs.
    linkToDevice (ip, true,
                  [this, ip, serial, port, pushWanted, heldBefore] (LinkResult result)
                  { finishConnection (result, ip, serial, port, pushWanted, heldBefore); });
}

void PluginProcessor::finishConnection (LinkResult result, const juce::String& ip, const juce::String& serial,
                                        int port, bool pushWanted, const juce::String& heldBefore)
{
    if (heldBefore.isNotEmpty() && heldBefore != serial)
    {
        // Binding another unit by choice does not change whose settings are held.
        const std::lock_guard<std::mutex> lock (heldDeviceLock);
        heldSerial = heldBefore;
    }

    if (result == LinkResult::unreachable)
    {
        // The unit answered the search but not the reachability check: say so,
        // or the instance would count itself connected to nothing and never look again.
        apvts.state.setProperty (CONNECTION, false, nullptr);
        apvts.state.setProperty (DEVICE_FINDER_SEARCHING, true, nullptr);
    }
    else if (result == LinkResult::reached)
    {
        finishBind (ip, serial, port, pushWanted);
    }

    reconnectInFlight = false;
}

// A bind without the unit's data port is not complete, and the next attempt
// binds again: a restore's values wait for that one. Otherwise they go to
// the held unit now; any other bind follows the unit from its next change,
// since nothing would ever lift the restore guard.
void PluginProcessor::finishBind (const juce::String& ip, const juce::String& serial, int port,
                                  bool pushWanted)
{
    if (port <= 0)
    {
        pushOnReconnect = pushWanted;
        return;
    }

    if (pushWanted && copyHeldSerial() == serial)
    {
        pushAllParameters (ip);
        pushOnReconnect = false;
        return;
    }

    guardDeviceValues = false;
}

juce::String PluginProcessor::copyHeldSerial() const
{
    const std::lock_guard<std::mutex> lock (heldDeviceLock);
    return heldSerial;
}

void PluginProcessor::connectToDevice (const juce::String& ip)
{
    linkToDevice (ip, false, [] (LinkResult) {});
}

void PluginProcessor::linkToDevice (const juce::String& ip, bool ownsDeviceIpWrites,
                                    std::function<void (LinkResult)> then)
{
    currentIp = ip;
    const auto thisSwitch = ++linkSwitches;

    if (ip.isEmpty())
    {
        then (LinkResult::unreachable);
        return;
    }

    tcpIp->setSlaveConnectedIp (ip);

    // The reachability test can wait 5 s for a unit that drops packets.
    waitOnPool ([this, ip] { return tcpIp->checkConnection (ip); },
                [this, ip, thisSwitch, ownsDeviceIpWrites, then] (int reachability)
                {
                    if (thisSwitch != linkSwitches)
                    {
                        then (LinkResult::superseded);
                        return;
                    }

                    // Writes made on behalf of applyConnection are its own,
                    // which the DEVICE_IP listener ignores.
                    if (ownsDeviceIpWrites)
                        applyingConnection = true;

                    const auto result = finishLink (ip, reachability >= 1);

                    if (ownsDeviceIpWrites)
                        applyingConnection = false;

                    then (result);
                });
}

PluginProcessor::LinkResult PluginProcessor::finishLink (const juce::String& ip, bool reachable)
{
    auto& state = apvts.state;

    if (!reachable)
    {
        state.setProperty (DEVICE_IP, juce::String(), nullptr);
        currentIp = {};
        pluginInitValue = true;
        return LinkResult::unreachable;
    }

    pushOnReconnect = false;
    adoptListedSerial (ip);

    {
        const std::lock_guard<std::mutex> lock (heldDeviceLock);
        heldIp = ip;
    }

    currentIp = ip;

    // With the old texts gone and PLUGIN_INIT set, the unit's next data is
    // taken over whole and nothing is sent to it before that; nor after it
    // anything given before the bind, which would overwrite what was taken.
    knobSender.unitChanged();
    state.setProperty (UDP_JSON_DATA_KNOBS, juce::String(), nullptr);
    state.setProperty (UDP_JSON_DATA_COMP, juce::String(), nullptr);
    pluginInitValue = true;
    state.setProperty (DEVICE_IP, ip, nullptr);
    return LinkResult::reached;
}

void PluginProcessor::waitOnPool (std::function<int()> networkWait, std::function<void (int)> then)
{
    workerPool.addJob (
        [this, owner = juce::WeakReference<PluginProcessor> (this), networkWait, then]
        {
            // The destructor waits for this job; nothing it found would be used.
            if (shuttingDown)
                return;

            const auto result = networkWait();

            MessageThreadCall::post (owner,
                                     [then, result] (PluginProcessor& processor)
                                     {
                                         if (!processor.shuttingDown)
                                             then (result);
                                     });
        });
}

void PluginProcessor::connectToTypedAddress (const juce::String& ip, std::function<void()> onNoUnitThere)
{
    workerPool.addJob (
        [this, owner = juce::WeakReference<PluginProcessor> (this), ip, onNoUnitThere]
        {
            if (shuttingDown)
                return;

            const auto serial = deviceFinder->GetSerialFromDevice (ip);

            MessageThreadCall::post (owner,
                                     [ip, serial, onNoUnitThere] (PluginProcessor& processor)
                                     {
                                         if (processor.shuttingDown)
                                             return;

                                         if (serial.isEmpty() || serial == serialQueryFailed)
                                         {
                                             onNoUnitThere();
                                             return;
                                         }

                                         processor.adoptSerial (serial);
                                         processor.connectToDevice (ip);
                                     });
        });
}

void PluginProcessor::adoptListedSerial (const juce::String& ip)
{
    const auto list = apvts.state.getChildWithName (DEVICE_IP_LIST);
    const auto entry = list.getChildWithProperty (DEVICE_IP, ip);
    const auto serial = entry[SERIAL].toString();

    if (serial.isNotEmpty())
        adoptSerial (serial);
}

// The unit the user chose becomes the one whose settings are held: the
// search that the new address starts looks for it and for no other.
void PluginProcessor::adoptSerial (const juce::String& serial)
{
    apvts.state.setProperty (SERIAL, serial, nullptr);

    const std::lock_guard<std::mutex> lock (heldDeviceLock);
    heldSerial = serial;

    if (serial == answeredSerial)
    {
        userDeclined = false;
        answeredSerial = {};
    }
}

void PluginProcessor::rescanDevices()
{
    // A reachability test still under way is for the unit being forgotten.
    ++linkSwitches;
    guardDeviceValues = false;
    lastReconnectTime = 0;

    auto& state = apvts.state;
    state.setProperty (DEVICE_FINDER_SEARCHING, true, nullptr);
    state.setProperty (DEVICE_IP, juce::String(), nullptr);
    state.setProperty (DEVICE_PORT, 0, nullptr);
    state.setProperty (CONNECTION, false, nullptr);

    // A running attempt finishes and reports first; the new one waits for it.
    reconnectInFlight = false;
    kickReconnect();
}

//==============================================================================
void PluginProcessor::setArbitrationReason (juce::WeakReference<PluginProcessor> owner,
                                            const juce::String& reason)
{
    MessageThreadCall::runOrPost (owner,
                                  [reason] (PluginProcessor& processor)
                                  {
                                      if (!processor.shuttingDown)
                                          processor.apvts.state.setProperty (ARBITRATION_REASON, reason,
                                                                             nullptr);
                                  });
}

void PluginProcessor::applyBypassChange (bool bypassed)
{
    if (!MessageThreadCall::isCurrentThread())
    {
        MessageThreadCall::post (this,
                                 [bypassed] (PluginProcessor& processor)
                                 {
                                     if (!processor.shuttingDown)
                                         processor.applyBypassChange (bypassed);
                                 });
        return;
    }

    if (unitReleasedForBypass.exchange (bypassed) == bypassed)
        return;

    if (bypassed)
        releaseUnitForBypass();
    else
        resumeAfterBypass();
}

void PluginProcessor::releaseUnitForBypass()
{
    auto& state = apvts.state;
    const auto serial = state[SERIAL].toString();

    {
        const std::lock_guard<std::mutex> lock (heldDeviceLock);

        if (heldSerial.isEmpty() && serial.isNotEmpty())
            heldSerial = serial;
    }

    // currentIp and heldIp stay: they lead the search when the bypass ends.
    // A reachability test still under way must not bind the unit again.
    ++linkSwitches;
    setArbitrationReason (this, {});
    state.setProperty (DEVICE_IP, juce::String(), nullptr);
    state.setProperty (DEVICE_PORT, 0, nullptr);
    state.setProperty (CONNECTION, false, nullptr);
    state.setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
}

void PluginProcessor::resumeAfterBypass()
{
    setArbitrationReason (this, {});
    lastReconnectTime = 0;
    kickReconnect();
}

//==============================================================================
void PluginProcessor::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == BROADCAST)
        sweepStateChanged (tree);
    else if (property == DEVICE_IP)
        deviceIpChanged (tree);
    else if (property == UDP_CONNECTED)
        streamStateChanged();
    else if (property == UDP_JSON_DATA_KNOBS)
        applyDeviceJson (tree[UDP_JSON_DATA_KNOBS].toString(), tree[DEVICE_IP].toString());
    else if (property == UDP_JSON_DATA_COMP)
        applyDeviceJson (tree[UDP_JSON_DATA_COMP].toString(), tree[DEVICE_IP].toString(), UDP_JSON_DATA_COMP);
    else if (property == PLUGIN_INIT)
        takeOverPhaseChanged ((bool)tree[PLUGIN_INIT]);

    if (property == PLUGIN_INIT && (bool)tree[PLUGIN_INIT])
        applyDeviceJson (tree[UDP_JSON_DATA_KNOBS].toString(), tree[DEVICE_IP].toString());
}

void PluginProcessor::sweepStateChanged (const juce::ValueTree& tree)
{
    if ((bool)tree[BROADCAST])
        return;

    const auto ip = apvts.state[DEVICE_IP].toString();

    if (ip.isEmpty())
        return;

    waitOnPool ([this, ip] { return deviceFinder->getDevicePort (ip); },
                [this] (int port)
                {
                    if (port > 0)
                        apvts.state.setProperty (DEVICE_PORT, port, nullptr);
                });
}

void PluginProcessor::deviceIpChanged (const juce::ValueTree& tree)
{
    if (applyingConnection || tree.getParent().hasType (DEVICE_IP_LIST))
        return;

    const auto ip = tree[DEVICE_IP].toString();

    if (isBlank (ip))
        return;

    guardDeviceValues = false;
    tcpIp->setSlaveConnectedIp (ip);
    kickReconnect();
}

void PluginProcessor::streamStateChanged()
{
    // The ping (up to three checks of 5 s each) runs on the pool, one at a
    // time: a stream that flaps would otherwise fill every worker with pings,
    // and restore checks and reconnects would wait behind them. A change
    // while one runs asks for one more ping after it.
    if (pingUnderWay)
    {
        pingWanted = true;
        return;
    }

    pingUnderWay = true;

    // A unit bound while the ping ran is not the one whose stream changed.
    const auto pingedIp = apvts.state[DEVICE_IP].toString();

    waitOnPool ([this] { return deviceFinder->pingDevice(); },
                [this, pingedIp] (int result)
                {
                    pingUnderWay = false;

                    if (result < 0 && apvts.state[DEVICE_IP].toString() == pingedIp)
                        dropSilentUnit();

                    if (std::exchange (pingWanted, false))
                        streamStateChanged();
                });
}

void PluginProcessor::dropSilentUnit()
{
    connectToDevice ({});

    auto& state = apvts.state;
    state.setProperty (CONNECTION, false, nullptr);
    state.setProperty (DEVICE_FINDER_SEARCHING, true, nullptr);
    lastReconnectTime = 0;
    kickReconnect();
}

void PluginProcessor::valueTreeRedirected (juce::ValueTree& tree)
{
    pluginInitValue.referTo (tree.getPropertyAsValue (PLUGIN_INIT, nullptr));
    takeOverPhaseChanged ((bool)tree[PLUGIN_INIT]);
}

} // namespace YAV
