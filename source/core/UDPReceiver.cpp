/*
 * Ties one instance to the process-wide UDP hub. It subscribes to the port named in the state
 * tree, keeps only datagrams from the unit's address, and splits each datagram into knobs and
 * compression texts. It posts these texts to the message thread and tracks whether the stream is
 * alive from arrival times. The port's thread calls datagramReceived and tick, and every write to
 * the state tree is posted through MessageThreadCall.
 */
#include "UDPReceiver.h"

#include "MessageThreadCall.h"
#include "StateIdentifiers.h"

namespace YAV
{

using namespace StateIdentifiers;

namespace
{
constexpr juce::uint32 heartbeatTimeoutMs = 3000;
const juce::String knobsEnd ("]],");
} // namespace

UDPReceiver::UDPReceiver (juce::AudioProcessorValueTreeState& stateToUse)
    : apvts (stateToUse)
    , hub (UdpStreamHub::getInstance())
{
    // The port's thread makes weak references to post its results; the shared
    // pointer behind them must already exist so that it never creates one.
    const juce::WeakReference<UDPReceiver> primeWeakReference (this);

    referToState();
    refreshDeviceIp();
    apvts.state.setProperty (MANUAL_OVERRIDE, false, nullptr);
    // The constructor never subscribes itself; receiving starts once DEVICE_PORT or DEVICE_IP
    // changes after this listener is attached.
    apvts.state.addListener (this);
}

UDPReceiver::~UDPReceiver()
{
    // Set first, so a datagram or tick already running on the port's thread posts nothing more.
    shuttingDown = true;
    unsubscribe();
    apvts.state.removeListener (this);
    masterReference.clear();
    // Releasing this share destroys the hub if this receiver was its last user.
    hub.reset();
}

juce::String UDPReceiver::getDeviceIp() const
{
    const juce::ScopedLock lock (deviceIpLock);
    return deviceIpCopy;
}

//==============================================================================
void UDPReceiver::referToState()
{
    auto& state = apvts.state;
    devicePortValue.referTo (state.getPropertyAsValue (DEVICE_PORT, nullptr));
    deviceIpValue.referTo (state.getPropertyAsValue (DEVICE_IP, nullptr));
    knobsJsonValue.referTo (state.getPropertyAsValue (UDP_JSON_DATA_KNOBS, nullptr));
    compJsonValue.referTo (state.getPropertyAsValue (UDP_JSON_DATA_COMP, nullptr));
}

void UDPReceiver::refreshDeviceIp()
{
    const auto ip = deviceIpValue.toString();
    const juce::ScopedLock lock (deviceIpLock);
    deviceIpCopy = ip;
}

void UDPReceiver::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property != DEVICE_PORT && property != DEVICE_IP)
        return;

    refreshDeviceIp();
    updateSubscription();
}

void UDPReceiver::valueTreeRedirected (juce::ValueTree&)
{
    referToState();
    refreshDeviceIp();
}

void UDPReceiver::updateSubscription()
{
    const auto ip = deviceIpValue.toString();
    const auto port = (int)devicePortValue.getValue();

    // An empty address or a port of 0 or less stops receiving; "Receiver stopped" is reported only
    // if a port was subscribed.
    if (ip.isEmpty() || port <= 0)
    {
        if (subscribedPort != 0)
        {
            unsubscribe();
            setConnectionStatus (false, "Receiver stopped");
        }

        return;
    }

    // An address change on the same port needs no resubscription, because the filter reads
    // deviceIpCopy.
    if (port == subscribedPort)
        return;

    unsubscribe();
    lastReceiveTime = juce::Time::getMillisecondCounter();
    hub->addListener (port, this);
    subscribedPort = port;
}

void UDPReceiver::unsubscribe()
{
    if (subscribedPort == 0)
        return;

    hub->removeListener (subscribedPort, this);
    subscribedPort = 0;
}

//==============================================================================
void UDPReceiver::datagramReceived (juce::String senderIp, juce::String text)
{
    if (shuttingDown)
        return;

    if (senderIp != getDeviceIp())
        return;

    lastReceiveTime = juce::Time::getMillisecondCounter();
    processIncomingData (text, senderIp);
    setConnectionStatus (true, "Receiving data");
}

void UDPReceiver::tick()
{
    if (shuttingDown || !connected)
        return;

    // Unsigned subtraction survives the counter wrapping: last 4294967000 and now 200 give 496 ms.
    if (juce::Time::getMillisecondCounter() - lastReceiveTime.load() > heartbeatTimeoutMs)
        setConnectionStatus (false, "Heartbeat timeout");
}

void UDPReceiver::processIncomingData (const juce::String& text, const juce::String& senderIp)
{
    // Without "]]," the datagram is ignored and not counted. Otherwise the text up to and
    // including "]]" becomes the knobs text, and what follows the next four characters, behind a
    // new "{", becomes the compression text.
    const auto end = text.indexOf (knobsEnd);

    if (end < 0)
        return;

    // The knobs text is closed into an object of its own; the parser stops
    // after that object, so the trailing quote does no harm.
    const auto knobsText = text.substring (0, end + 2) + "}\"";
    const auto compText = "{" + text.substring (end + 4);

    // Counted before posting, so hasDataToHandle stays true until the posted call has run.
    ++datagramsPosted;
    MessageThreadCall::post (this,
                             [knobsText, compText, senderIp] (UDPReceiver& receiver)
                             {
                                 // Counted first: while this one is applied,
                                 // only later ones are still to be handled.
                                 ++receiver.datagramsHandled;

                                 // If DEVICE_IP changed after the datagram arrived, its data is
                                 // dropped but still counted as handled.
                                 if (receiver.deviceIpValue.toString() != senderIp)
                                     return;

                                 receiver.knobsJsonValue = knobsText;
                                 receiver.compJsonValue = compText;
                             });
}

void UDPReceiver::setConnectionStatus (bool isConnected, const juce::String& reason)
{
    if (shuttingDown)
        return;

    const juce::ScopedLock lock (statusLock);

    // exchange claims the transition and tests it in one step. Every datagram reports true, but
    // only the first one after a loss posts anything.
    if (connected.exchange (isConnected) == isConnected)
        return;

    MessageThreadCall::post (this,
                             [isConnected, reason] (UDPReceiver& receiver)
                             {
                                 auto& state = receiver.apvts.state;
                                 state.setProperty (UDP_CONNECTED, isConnected, nullptr);
                                 state.setProperty (UDP_CONNECTION_REASON, reason, nullptr);
                             });
}

} // namespace YAV
