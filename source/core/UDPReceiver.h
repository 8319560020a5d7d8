#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "UdpStreamHub.h"

#include <atomic>

namespace YAV
{

/** One instance's view of its unit's data stream: listens on the hub for the
    port in DEVICE_PORT, keeps what the unit in DEVICE_IP sends, publishes its
    knobs and compression texts and whether the stream is alive. */
class UDPReceiver : private juce::ValueTree::Listener, private UdpStreamHub::Listener
{
public:
    explicit UDPReceiver (juce::AudioProcessorValueTreeState& apvts);
    ~UDPReceiver() override;

    /** DEVICE_IP as this receiver last saw it; safe on any thread. */
    juce::String getDeviceIp() const;

    /** Any thread: whether data received from the unit still waits to be
        handled on the message thread. */
    bool hasDataToHandle() const noexcept { return datagramsPosted.load() != datagramsHandled.load(); }

    /** How many of the unit's datagrams the message thread has handled,
        changed or not. */
    juce::uint32 getDatagramsHandled() const noexcept { return datagramsHandled.load(); }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    void datagramReceived (juce::String senderIp, juce::String text) override;
    void tick() override;

    void referToState();
    void refreshDeviceIp();
    void updateSubscription();
    void unsubscribe();
    void processIncomingData (const juce::String& text, const juce::String& senderIp);
    void setConnectionStatus (bool isConnected, const juce::String& reason);

    juce::AudioProcessorValueTreeState& apvts;
    std::shared_ptr<UdpStreamHub> hub;
    int subscribedPort = 0;
    juce::Value devicePortValue;
    juce::Value deviceIpValue;
    std::atomic<bool> shuttingDown{ false };
    std::atomic<bool> connected{ false };
    std::atomic<juce::uint32> lastReceiveTime{ 0 };
    std::atomic<juce::uint32> datagramsPosted{ 0 };
    std::atomic<juce::uint32> datagramsHandled{ 0 };
    juce::Value knobsJsonValue;
    juce::Value compJsonValue;

    // The port's thread filters on the unit's address, which the message
    // thread writes: it reads this copy instead of the state tree.
    mutable juce::CriticalSection deviceIpLock;
    juce::String deviceIpCopy;

    // Claiming a transition and posting it happen together, so the posted
    // status changes reach the message thread in the order they were made.
    juce::CriticalSection statusLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (UDPReceiver)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UDPReceiver)
};

} // namespace YAV
