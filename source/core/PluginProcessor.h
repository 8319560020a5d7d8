#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include "ButtonLayout.h"
#include "Controls.h"
#include "EchoControl.h"
#include "GestureWatch.h"
#include "InstanceWindows.h"
#include "KnobBatchProcessor.h"
#include "KnobLayout.h"
#include "ParameterHandOver.h"
#include "PeriodicCallback.h"
#include "StateIdentifiers.h"
#include "StateSnapshot.h"
#include "StateTextMirror.h"
#include "WorkerPool.h"
#include "service/PresetManager.h"
#include "yav_broadcast/DeviceListEntry.h"

namespace YAV
{

class Broadcast;
class DeviceFinder;
class InstanceRegistry;
class TcpIp;
class UDPReceiver;

/** Text the editor shows in its "Device unavailable" window; only the
    processor and the editor use it, so it is not among the shared names. */
static const juce::Identifier ARBITRATION_REASON ("ARBITRATION_REASON");

/** One plug-in instance: the thirteen parameters, the state tree and the link
    to one Orvel unit. Audio passes through untouched. */
class PluginProcessor : public juce::AudioProcessor,
                        private juce::Timer,
                        private juce::AudioProcessorValueTreeState::Listener,
                        private juce::Value::Listener,
                        private juce::ValueTree::Listener
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    /** Copies the held unit's identity under its lock. */
    void getHeldDevice (juce::String& serial, juce::String& ip) const;

    /** Opens the echo window of device index 0..13: for the next 50 ms the
        first change of that parameter to expectedValue (to any value when it
        is not a number) is taken as the unit's own value, or another
        instance's, coming back, and is neither sent nor mirrored. Any other
        change, and every change after that one, goes out as usual. */
    void markEcho (int index, float expectedValue = std::numeric_limits<float>::quiet_NaN());

    /** Queues every parameter's value for the unit at ip and stamps sentAt. */
    void pushAllParameters (const juce::String& ip);

    /** Sends a Bypass value to the bound unit without touching the parameter. */
    void sendBypassRaw (float value);

    /** Takes over the unit's knobs or compression text, as named by the state
        property it is stored in (UDP_JSON_DATA_KNOBS or UDP_JSON_DATA_COMP),
        when it comes from the bound unit at fromIp. Message thread. */
    void applyDeviceJson (const juce::String& text, const juce::String& fromIp,
                          const juce::Identifier& half = StateIdentifiers::UDP_JSON_DATA_KNOBS);

    /** Blinks the unit's Bypass switch for six seconds, then restores it. */
    void startIdentify();

    /** Follows a change that another instance sent to the unit at ip, without
        sending it again. */
    void applyFromOtherInstance (const juce::String& ip, int index, float value);

    class IdentifyBlinker;

    /** Switches the link to the unit at ip; "" only forgets the current
        address. Message thread: the editor's device choice and typed address. */
    void connectToDevice (const juce::String& ip);

    /** Binds the unit at an address the user typed, as a choice from the
        list of found units binds a listed one: the unit there is asked for
        its serial first, so that the search that follows keeps to it, also
        when discovery has not listed it. When no unit answers there, nothing
        changes and onNoUnitThere is called. Message thread; the question
        runs on the worker pool. */
    void connectToTypedAddress (const juce::String& ip, std::function<void()> onNoUnitThere);

    /** Forgets the bound unit and starts a search at once. Message thread. */
    void rescanDevices();

    struct ReconnectRequest;

protected:
    /** Message thread, on the housekeeping tick after the host began or ended
        bypassing: releases or resumes the unit. */
    virtual void handleHostBypassEdge();

    /** The wall clock that paces reconnect attempts and discovery sweeps. */
    virtual juce::int64 getWallClockMillis() const;

    /** Asks whether the held settings may give way to another unit; the
        answer arrives later, once, on the message thread. */
    virtual void askToDiscardSettings (const juce::String& message, std::function<void (bool)> onAnswer);

    /** Listens for units' beacons for the given time, then asks each sender
        for its serial. Blocks throughout; meant for the worker pool. */
    DeviceList listenForBeacons (int milliseconds);

private:
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    // Kept because the design names the Value::Listener base; nothing registers it.
    void valueChanged (juce::Value&) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    void buildLayoutTables();
    bool applyDeviceKnobs (const juce::Array<juce::var>& knobs);
    bool isGuardedAgainstDevice (int index) const;
    bool isHeldFromUnit (int index, bool isOverridden, bool dragging) const;
    EchoControl::UnderWay valuesOnTheirWay (int index) const;
    bool hasValueOnItsWayTo (const juce::String& ip, int index) const;
    void followOtherInstanceLater (const juce::String& ip, int index, float value);
    void noteHandTransition (int index, bool isOverridden);
    void followHeldUnitValues();
    void setParameterFromDevice (int index, float value);
    void setKnobFromDevice (int index, float value);
    void setEchoedValue (juce::RangedAudioParameter&, int index, float value);

    bool consumeEcho (int index, float value);
    void queueForUnit (int index, const juce::String& identifier, float value);
    void expectFromUnit (int index, float value);
    void resendToUnit (int index, float value);
    void sendHandedOverChanges();
    void takeOverPhaseChanged (bool takingOverNow);
    void initialiseDeviceLink();
    void clearOutputsWithoutInput (juce::AudioBuffer<float>&) const;
    juce::String makeSettingsFolderPath() const;
    static int readHttpPortFromEnvironment();

    /** Parameters with the 0..1 values a host state block holds for them, in block order. */
    using RestoredValues = std::vector<std::pair<juce::RangedAudioParameter*, float>>;

    juce::ValueTree copyStateForHost();
    void saveDeviceSettings (const juce::ValueTree& stateCopy);
    RestoredValues readParameterValues (const juce::XmlElement&) const;
    /** What the unit at the bound address said when asked whether it is the one
        whose settings a restore holds. */
    enum class StoredUnit
    {
        notAsked, // unreachable, or no readable answer
        rightOne,
        anotherUnit
    };

    StoredUnit identifyStoredUnit();
    void checkStoredUnitForTakeOver (const juce::String& restoredSerial);
    void applyParameterValues (const RestoredValues&);
    void markRestored (bool carriedSerial);
    void finishRestore (StoredUnit, const juce::String& restoredSerial);
    friend struct HostStateTestAccess;
    friend struct ParameterChangeTestAccess;

    void kickReconnect();
    ReconnectRequest makeReconnectRequest();
    void attemptReconnect (const ReconnectRequest&);
    bool abandonAttemptForShutdown();
    DeviceListEntry checkTargetDirectly (const ReconnectRequest&);
    DeviceListEntry searchWithFinder (const ReconnectRequest&);
    DeviceListEntry searchByBeacons (const ReconnectRequest&);
    void handleReconnectResult (const juce::String& ip, const juce::String& serial, int port);
    void closeOpenWindows();
    void answerDiscardQuestion (bool connect, const juce::String& ip, const juce::String& serial, int port);
    void applyConnection (const juce::String& ip, const juce::String& serial, int port);

    /** How a reachability check that switched the link ended. */
    enum class LinkResult
    {
        reached,
        unreachable,
        superseded // a later switch of the link came first
    };

    void linkToDevice (const juce::String& ip, bool ownsDeviceIpWrites,
                       std::function<void (LinkResult)> then);
    LinkResult finishLink (const juce::String& ip, bool reachable);
    void finishConnection (LinkResult, const juce::String& ip, const juce::String& serial, int port,
                           bool pushWanted, const juce::String& heldBefore);
    void finishBind (const juce::String& ip, const juce::String& serial, int port, bool pushWanted);

    /** Runs a network wait on the worker pool and hands its result to then,
        back on the message thread, unless the processor has gone or is
        shutting down by then. The message thread never waits on the network. */
    void waitOnPool (std::function<int()> networkWait, std::function<void (int)> then);
    juce::String copyHeldSerial() const;
    void adoptListedSerial (const juce::String& ip);
    void adoptSerial (const juce::String& serial);
    static void setArbitrationReason (juce::WeakReference<PluginProcessor> owner, const juce::String& reason);
    void applyBypassChange (bool bypassed);
    void releaseUnitForBypass();
    void resumeAfterBypass();
    void sweepStateChanged (const juce::ValueTree&);
    void deviceIpChanged (const juce::ValueTree&);
    void streamStateChanged();
    void dropSilentUnit();

    void runDiscoverySweep();
    juce::StringArray collectBeaconSenders (int milliseconds);
    static void publishDeviceList (juce::WeakReference<PluginProcessor> owner, const DeviceList& devices);
    void rebuildDeviceList (const DeviceList& devices);

    // Members in construction order; several parts of the processor rely on it.
public:
    juce::AudioProcessorValueTreeState apvts;

private:
    const juce::String processorName{ "ORVELRC" };
    juce::String currentIp;
    std::atomic<bool> unitReleasedForBypass{ false };
    WorkerPool workerPool{ "Orvel Worker", 3 };
    std::unique_ptr<DeviceFinder> deviceFinder;
    std::unique_ptr<TcpIp> tcpIp;
    std::unique_ptr<Broadcast> broadcast;
    std::unique_ptr<UDPReceiver> udpReceiver;

public:
    std::unique_ptr<Service::PresetManager> presetManager;

    /** The windows the editor opened for this instance (notices, about
        windows, confirmations, dialogs); the destructor closes them. */
    InstanceWindows openWindows;

private:
    juce::Value pluginInitValue;

    std::atomic<bool> shuttingDown{ false };
    std::atomic<bool> editorCreated{ false };
    std::atomic<bool> hostBypassActive{ false };
    std::atomic<bool> hostBypassEdgePending{ false };
    std::atomic<bool> reconnectInFlight{ false };
    std::atomic<bool> applyingConnection{ false };
    std::atomic<juce::int64> lastReconnectTime{ 0 };
    std::atomic<bool> sweepInFlight{ false };
    // Message thread: a ping of the bound unit is on the pool, and another is
    // wanted once it ends.
    bool pingUnderWay = false;
    bool pingWanted = false;
    juce::int64 lastSweepTime = 0;
    juce::int64 sweepDelay = 0;

    juce::String heldSerial;
    juce::String heldIp;
    mutable std::mutex heldDeviceLock;
    std::mutex reconnectLock;
    std::shared_ptr<InstanceRegistry> instanceRegistry;

    // Millisecond-counter stamps are kept as 32-bit values, 0 meaning none,
    // and compared by their unsigned difference so that they survive the
    // counter's wrap after 49.7 days.
    std::array<std::atomic<juce::uint64>, numDeviceIndices> echoUntil{};
    std::array<std::atomic<float>, numDeviceIndices> echoValue{};
    bool pushOnReconnect = false;
    bool guardDeviceValues = false;
    std::array<std::atomic<juce::uint64>, numDeviceIndices> sentAt{};

    // Changes of each control sent from here, so that a change mirrored from
    // another instance that comes after a newer one of this instance's is
    // dropped.
    std::array<std::atomic<juce::uint32>, numDeviceIndices> changesSent{};

    // Which of the unit's reports the parameters take; and the gestures the
    // editor holds, inside which the processor sets nothing.
    EchoControl echoControl;
    GestureWatch gestureWatch{ *this };
    juce::String lastUnitValuesIp;

    // While a restore hands its values over to the unit, the unit's stored
    // data does not move the parameters.
    bool holdingForRestore = false;

    // The take-over phase as parameterChanged sees it on any thread, and a
    // count of its starts that tells a change handed over before it apart.
    std::atomic<bool> takingOver{ true };
    std::atomic<juce::uint32> takeOverCount{ 0 };
    ParameterHandOver<numDeviceIndices> handedOverChanges;
    juce::String answeredSerial;
    bool userDeclined = false;
    bool dialogOpen = false;
    bool startupComplete = false;

public:
    juce::OwnedArray<KnobLayout> knobLayouts;
    juce::OwnedArray<ButtonLayout> buttonLayouts;

private:
    KnobBatchProcessor knobSender;

    // Changes handed over from the host's threads are sent from the knob
    // sender's thread, where the state tree itself must not be read.
    StateTextMirror sendTargetState{ apvts.state,
                                     { StateIdentifiers::DEVICE_IP, StateIdentifiers::HTTP_PORT,
                                       StateIdentifiers::PLUGIN_INIT } };

    std::unique_ptr<IdentifyBlinker> identifyBlinker;

    // Set as the constructor's last act: until then no work of another
    // thread or of the message loop may touch the state.
    std::atomic<bool> constructionFinished{ false };
    std::unique_ptr<StateSnapshot> stateSnapshot;

    // Counts the switches of the link; a reachability answer that a later
    // switch has overtaken is not applied.
    int linkSwitches = 0;

    // The "Discard current settings?" window while it is open.
    juce::Component::SafePointer<juce::Component> questionWindow;
    std::atomic<bool> askedQuestion{ false };

    static constexpr int followPeriodMs = 50;
    PeriodicCallback heldValueFollower{ followPeriodMs, [this] { followHeldUnitValues(); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace YAV
