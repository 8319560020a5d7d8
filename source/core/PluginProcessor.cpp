#include "PluginProcessor.h"

#include "InstanceRegistry.h"
#include "ConstructionScope.h"
#include "FrontPanelPlaces.h"
#include "NetworkPorts.h"
#include "PluginProcessorIdentifyBlinker.h"
#include "StateIdentifiers.h"
#include "UDPReceiver.h"
#include "editor/WrappedOrvelEditor.h"
#include "platform/PlatformFolders.h"
#include "platform/WindowManagerAtoms.h"
#include "yav_broadcast/Broadcast.h"
#include "yav_device_finder/DeviceFinder.h"
#include "yav_tcp_ip/TcpIp.h"

#include <cstdlib>

namespace YAV
{

using namespace StateIdentifiers;

namespace
{
constexpr int housekeepingPeriodMs = 500;
constexpr int poolShutdownTimeoutMs = 10000;

} // namespace

//==============================================================================
PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , apvts (*this, nullptr, "ORVELRC", createParameterLayout())
    , instanceRegistry (InstanceRegistry::getInstance())
{
    // A host may build the instance on a thread of its own while the message
    // thread runs: the writes below are then made here, at once.
    const ConstructionScope constructing;

    // Other instances may mirror to this one from any thread; the weak
    // reference's shared holder is made here, on the message thread, so that
    // such a call never has to create it.
    const juce::WeakReference<PluginProcessor> primeWeakReference (this);

    // Until the constructor has finished, this instance is bound to no unit,
    // so a change mirrored from another instance would not apply to it anyway.
    instanceRegistry->registerInstance (
        this,
        [this] (const juce::String& ip, int index, float value)
        {
            if (constructionFinished)
                followOtherInstanceLater (ip, index, value);
        },
        [this] (const juce::String& ip, int index)
        { return constructionFinished && hasValueOnItsWayTo (ip, index); });

    buildLayoutTables();
    initialiseDeviceLink();

    auto& state = apvts.state;
    state.setProperty (BRIGHTNESS_SCREEN_LED, 0.5, nullptr);
    state.setProperty (DEVICE_NAME, "ORVELRC", nullptr);
    state.setProperty (DEVICE_FINDER_SEARCHING, true, nullptr);
    state.setProperty (DEVICE_IP, juce::String(), nullptr);
    state.setProperty (DEVICE_PORT, 0, nullptr);
    state.setProperty (CONNECTION, false, nullptr);

    // Added last so that the start values above reach only the modules.
    state.addListener (this);

    presetManager = std::make_unique<Service::PresetManager> (apvts, "Brannow Audio Tonkontor", "ORVELRC");

    knobSender.setValueSource ([this] { sendHandedOverChanges(); });

    // Whatever runs on the message thread (the housekeeping tick, the
    // snapshot's renewals) starts only now that the state is complete.
    stateSnapshot = std::make_unique<StateSnapshot> (apvts.state);
    constructionFinished = true;
    startTimer (housekeepingPeriodMs);
}

PluginProcessor::~PluginProcessor()
{
    shuttingDown = true;

    // The sender's thread reads members that go before the sender does.
    knobSender.setValueSource ({});
    instanceRegistry->unregisterInstance (this);

    stopTimer();
    stateSnapshot.reset();
    closeOpenWindows();

    // Ends a running sweep's wait and every connection wait and retry of the
    // client, so that the pool's jobs end within a wait slice whatever the
    // network does.
    if (broadcast != nullptr)
        broadcast->abortRequested = true;

    if (tcpIp != nullptr)
        tcpIp->abortAllWaits();

    // A job uses the modules deleted below: going on without it would free
    // them under it.
    while (!workerPool.removeAllJobs (true, poolShutdownTimeoutMs))
    {
    }

    udpReceiver.reset();

    apvts.state.removeListener (this);

    tcpIp.reset();
    broadcast.reset();
    deviceFinder.reset();

    masterReference.clear();
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& knob : FrontPanelPlaces::knobs)
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{ knob.parameterId(), 1 }, knob.name, knobMinimum, knobMaximum, knobDefault));

    for (const auto& button : FrontPanelPlaces::switches)
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ button.parameterId(), 1 },
                                                                button.name, false));

    return layout;
}

void PluginProcessor::buildLayoutTables()
{
    for (const auto& knob : FrontPanelPlaces::knobs)
    {
        const auto& place = knob.bounds;
        knobLayouts.add (new KnobLayout{ juce::ParameterID{ knob.parameterId(), 1 }, knob.name, knobMinimum,
                                         knobMaximum, knobDefault, place.x, place.y, place.width,
                                         place.height });
    }

    for (const auto& button : FrontPanelPlaces::switches)
    {
        const auto& place = button.bounds;
        buttonLayouts.add (new ButtonLayout{ juce::ParameterID{ button.parameterId(), 1 }, button.name, false,
                                             place.x, place.y, place.width, place.height });
    }
}

void PluginProcessor::initialiseDeviceLink()
{
    for (int i = 0; i < getParameters().size(); ++i)
        apvts.addParameterListener (juce::String (i), this);

    auto& state = apvts.state;
    state.setProperty (PORT, 21, nullptr);
    state.setProperty (DEVICE_NAME, processorName, nullptr);
    state.setProperty (PLUGIN_INIT, true, nullptr);
    state.setProperty (MOUSE_DRAG, false, nullptr);

    state.setProperty (APPDATA_PATH, makeSettingsFolderPath(), nullptr);

    pluginInitValue.referTo (state.getPropertyAsValue (PLUGIN_INIT, nullptr));
    pluginInitValue = true;

    state.setProperty (HTTP_PORT, readHttpPortFromEnvironment(), nullptr);

    const auto deviceName = state[DEVICE_NAME].toString();
    broadcast.reset (new Broadcast (deviceName, &state));
    tcpIp.reset (new TcpIp (deviceName, &state));
    deviceFinder.reset (new DeviceFinder (tcpIp.get(), broadcast.get(), &state));
    udpReceiver.reset (new UDPReceiver (apvts));
}

// The folder is only named here; it is created when the settings file is
// written. Without a roaming folder it stays unnamed, so that the settings file
// is skipped rather than written relative to the file system's root.
juce::String PluginProcessor::makeSettingsFolderPath() const
{
    const auto roaming = PlatformFolders::getRoamingAppDataPath();

    if (roaming.isEmpty())
        return {};

    return juce::File::addTrailingSeparator (roaming) + "Brannow" + juce::File::getSeparatorString() +
           processorName;
}

int PluginProcessor::readHttpPortFromEnvironment()
{
    const auto* text = std::getenv ("YAV_DEVICE_HTTP_PORT");

    if (text == nullptr)
        return NetworkPorts::defaultHttpPort;

    const auto port = std::atol (text);
    return NetworkPorts::isValidPort (port) ? (int)port : NetworkPorts::defaultHttpPort;
}

//==============================================================================
const juce::String PluginProcessor::getName() const
{
    return processorName;
}

void PluginProcessor::prepareToPlay (double, int) {}
void PluginProcessor::releaseResources() {}

// Channels that are inputs too pass through untouched; only outputs that no
// input feeds are silenced.
void PluginProcessor::clearOutputsWithoutInput (juce::AudioBuffer<float>& buffer) const
{
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    clearOutputsWithoutInput (buffer);

    if (hostBypassActive.exchange (false))
        hostBypassEdgePending = true;
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    clearOutputsWithoutInput (buffer);

    if (!hostBypassActive.exchange (true))
        hostBypassEdgePending = true;
}

double PluginProcessor::getTailLengthSeconds() const
{
    return 0.0;
}
bool PluginProcessor::acceptsMidi() const
{
    return false;
}
bool PluginProcessor::producesMidi() const
{
    return false;
}

juce::AudioProcessorEditor* PluginProcessor::createEditor()
{
    editorCreated.exchange (true);
    ensureWindowManagerAtoms();
    return new WrappedOrvelEditor (*this);
}

bool PluginProcessor::hasEditor() const
{
    return true;
}

int PluginProcessor::getNumPrograms()
{
    return 1;
}
int PluginProcessor::getCurrentProgram()
{
    return 0;
}
void PluginProcessor::setCurrentProgram (int) {}
const juce::String PluginProcessor::getProgramName (int)
{
    return processorName;
}
void PluginProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void PluginProcessor::getHeldDevice (juce::String& serial, juce::String& ip) const
{
    const std::lock_guard<std::mutex> lock (heldDeviceLock);
    serial = heldSerial;
    ip = heldIp;
}

// The audio callbacks only flag the edge: posting a message from there would
// lock and, on Linux, write to a pipe. Edges between two ticks count as one,
// with the latest value.
void PluginProcessor::handleHostBypassEdge()
{
    if (shuttingDown)
        return;

    applyBypassChange (hostBypassActive);
}

void PluginProcessor::valueChanged (juce::Value&) {}

} // namespace YAV

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new YAV::PluginProcessor();
}
