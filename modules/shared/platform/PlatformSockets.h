#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace YAV
{

/** The few socket calls the device network modules make below the
    framework's socket classes: a reachability test with a bounded wait, a
    send that never raises a signal, and the UDP socket of the discovery probe.
    Addresses are in host byte order. */
struct PlatformSockets
{
    using Handle = std::intptr_t;
    static constexpr Handle invalidHandle = -1;

    /** Opens a TCP connection to the dotted IPv4 text ip and port without
        sending anything. Text that is not an address gives an address that
        cannot be reached.
        When abort is given, the wait ends (as not connected) soon after it is set.
        @returns 1 connected within timeoutMs, 0 not, -1 no socket or no
                 non-blocking mode, -2 blocking mode could not be restored */
    static int testTcpConnect (const juce::String& ip, int port, int timeoutMs,
                               const std::atomic<bool>* abort = nullptr);

    /** Opens a TCP connection to the dotted IPv4 text ip and port, waiting
        at most timeoutMs, in slices so that setting abort ends the wait soon.
        @returns the connected socket in blocking mode, to be released with
                 closeStreamSocket, or invalidHandle */
    static Handle connectStreamSocket (const juce::String& ip, int port, int timeoutMs,
                                       const std::atomic<bool>& abort);

    static void closeStreamSocket (Handle);

    /** @returns 1 the stream socket has data or has been closed by the peer,
                 0 not within timeoutMs, -1 error */
    static int waitForStreamData (Handle, int timeoutMs);

    /** One receive call. @returns the number of bytes, 0 when the peer has
                 closed, -1 for an error */
    static int receiveFromStream (Handle, char* buffer, int bufferSize);

    /** One send call on a connected stream socket; a peer that has gone away
        gives -1 instead of a signal that would end the host. */
    static int sendOnce (int streamSocketHandle, const void* data, int numBytes);

    /** A UDP socket with broadcasting and address reuse, bound to 0.0.0.0 at
        localPort; invalidHandle when creating, enabling broadcast or binding
        fails. Release it with closeDatagramSocket. */
    static Handle openBroadcastDatagramSocket (int localPort);

    static void closeDatagramSocket (Handle);

    /** The result is not looked at by the probe; it is returned for tests. */
    static int sendDatagram (Handle, juce::uint32 address, int port, const void* data, int numBytes);

    /** @returns 1 a datagram is waiting, 0 none within timeoutMs, -1 error */
    static int waitForDatagram (Handle, int timeoutMs);

    /** Receives one datagram into buffer (bufferSize bytes, zeroed first).
        A datagram that does not fit with a terminating zero byte, that is one
        longer than bufferSize - 1 bytes, is an error on every platform.
        @returns the number of bytes, or -1 for an error */
    static int receiveDatagram (Handle, char* buffer, int bufferSize, juce::uint32& senderAddress);
};

} // namespace YAV
