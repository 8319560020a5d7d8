#pragma once

#include "UdpStreamHub.h"

namespace YAV
{

/** The receiving thread of one UDP port: binds the port (retrying until it
    can), reads datagrams and fans each one out to the port's listeners. */
class UdpStreamHub::PortWorker : private juce::Thread
{
public:
    /** Starts the thread at once. */
    explicit PortWorker (int portToBind);

    /** Ends the thread (waking a pending wait by shutting the socket down). */
    ~PortWorker() override;

    void addListener (UdpStreamHub::Listener* listener);

    /** Returns how many listeners are left. */
    int removeListener (UdpStreamHub::Listener* listener);

private:
    void run() override;

    bool openSocket();
    void bindUntilSuccessOrExit();
    void receiveUntilExit (char* buffer);
    void readOneDatagram (char* buffer);
    void recoverSocket();
    void closeSocket();

    void notifyDatagram (const juce::String& senderIp, const juce::String& text);
    void notifyTick();

    const int port;

    // The thread is the only one that replaces the socket; it does so, and
    // reads from it, under this lock, so that the destructor's shut-down
    // from another thread never meets a half-swapped or reading socket.
    juce::CriticalSection socketLock;
    std::unique_ptr<juce::DatagramSocket> socket;

    juce::CriticalSection listenerLock;
    juce::Array<UdpStreamHub::Listener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PortWorker)
};

} // namespace YAV
