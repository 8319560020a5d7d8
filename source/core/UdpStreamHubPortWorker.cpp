#include "UdpStreamHubPortWorker.h"

#include "UntrustedText.h"

#include <cstring>
#include <vector>

namespace YAV
{

namespace
{
constexpr int bufferSize = 65536;
constexpr int maxDatagramBytes = 65535;
constexpr int readinessTimeoutMs = 100;
constexpr int bindRetryMs = 500;
constexpr int recoveryPauseMs = 200;
constexpr int stopTimeoutMs = 2000;
} // namespace

UdpStreamHub::PortWorker::PortWorker (int portToBind)
    : juce::Thread ("UDP Hub :" + juce::String (portToBind))
    , port (portToBind)
{
    startThread();
}

UdpStreamHub::PortWorker::~PortWorker()
{
    signalThreadShouldExit();
    closeSocket();
    stopThread (stopTimeoutMs);

    {
        const juce::ScopedLock lock (listenerLock);
        listeners.clear();
    }

    socket.reset();
}

void UdpStreamHub::PortWorker::addListener (UdpStreamHub::Listener* listener)
{
    const juce::ScopedLock lock (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

int UdpStreamHub::PortWorker::removeListener (UdpStreamHub::Listener* listener)
{
    const juce::ScopedLock lock (listenerLock);
    listeners.removeFirstMatchingValue (listener);
    return listeners.size();
}

//==============================================================================
void UdpStreamHub::PortWorker::run()
{
    std::vector<char> buffer ((size_t)bufferSize, 0);

    bindUntilSuccessOrExit();
    receiveUntilExit (buffer.data());
    closeSocket();
}

bool UdpStreamHub::PortWorker::openSocket()
{
    const juce::ScopedLock lock (socketLock);

    // After the destructor has shut the socket down, a new one would keep the
    // thread waiting for a whole timeout.
    if (threadShouldExit())
        return false;

    socket = std::make_unique<juce::DatagramSocket> (false);

    if (socket->getRawSocketHandle() >= 0)
        socket->setEnablePortReuse (true);

    return socket->bindToPort (port);
}

void UdpStreamHub::PortWorker::bindUntilSuccessOrExit()
{
    while (!threadShouldExit())
    {
        if (openSocket())
            return;

        wait (bindRetryMs);

        // Nothing arrives on a port that could not be bound: the listeners
        // must still count the silence, or a stream that was alive before
        // the port moved would never be reported lost.
        notifyTick();
    }
}

void UdpStreamHub::PortWorker::receiveUntilExit (char* buffer)
{
    while (!threadShouldExit())
    {
        // A reopen that could not bind leaves a socket on which nothing ever
        // arrives: binding is retried until it succeeds, and the listeners
        // still get their ticks, so that they notice the silence meanwhile.
        if (socket->getRawSocketHandle() >= 0 && socket->getBoundPort() <= 0)
        {
            if (!openSocket())
                wait (bindRetryMs);

            notifyTick();
            continue;
        }

        const auto ready =
            socket->getRawSocketHandle() >= 0 ? socket->waitUntilReady (true, readinessTimeoutMs) : -1;

        if (ready < 0)
        {
            recoverSocket();
            continue;
        }

        if (ready > 0)
            readOneDatagram (buffer);

        notifyTick();
    }
}

void UdpStreamHub::PortWorker::readOneDatagram (char* buffer)
{
    juce::String senderIp;
    int senderPort = 0;
    int bytesRead = 0;

    {
        const juce::ScopedLock lock (socketLock);

        if (threadShouldExit() || socket->getBoundPort() <= 0)
            return;

        bytesRead = socket->read (buffer, maxDatagramBytes, false, senderIp, senderPort);
    }

    if (bytesRead <= 0 || threadShouldExit())
        return;

    buffer[bytesRead] = 0;
    const auto textLength = (int)std::strlen (buffer);
    // The unit sends 8-bit text: each byte is the character of the same code.
    notifyDatagram (senderIp, UntrustedText::fromLatin1 (buffer, (size_t)textLength));
}

void UdpStreamHub::PortWorker::recoverSocket()
{
    if (threadShouldExit())
        return;

    closeSocket();
    wait (recoveryPauseMs);

    if (threadShouldExit())
        return;

    if (!openSocket())
        wait (bindRetryMs);
}

void UdpStreamHub::PortWorker::closeSocket()
{
    const juce::ScopedLock lock (socketLock);

    if (socket != nullptr)
        socket->shutdown();
}

void UdpStreamHub::PortWorker::notifyDatagram (const juce::String& senderIp, const juce::String& text)
{
    const juce::ScopedLock lock (listenerLock);

    for (auto* listener : listeners)
        listener->datagramReceived (senderIp, text);
}

void UdpStreamHub::PortWorker::notifyTick()
{
    const juce::ScopedLock lock (listenerLock);

    for (auto* listener : listeners)
        listener->tick();
}

} // namespace YAV
