#include "PlatformSockets.h"

#include "NetworkInterfaces.h"

#include <cstring>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace YAV
{

namespace
{
#if defined(_WIN32)
using NativeSocket = SOCKET;
using BufferLength = int;
const NativeSocket nativeInvalid = INVALID_SOCKET;

void closeNative (NativeSocket s)
{
    closesocket (s);
}

bool setBlocking (NativeSocket s, bool shouldBlock)
{
    u_long nonBlocking = shouldBlock ? 0 : 1;
    // MinGW spells FIONBIO as an unsigned value above LONG_MAX; the call takes a long.
    return ioctlsocket (s, static_cast<long> (FIONBIO), &nonBlocking) == 0;
}

bool connectIsUnderWay()
{
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

// Windows reports a failed connect in the exception set, a finished one in the
// write set. 1 connected, 0 still under way, -1 failed.
int pollConnect (NativeSocket s, int timeoutMs)
{
    fd_set writable, failed;
    FD_ZERO (&writable);
    FD_ZERO (&failed);
    FD_SET (s, &writable);
    FD_SET (s, &failed);
    timeval timeout{ timeoutMs / 1000, (timeoutMs % 1000) * 1000 };
    const auto result = select (0, nullptr, &writable, &failed, &timeout);

    if (result == 0)
        return 0;

    return result > 0 && FD_ISSET (s, &writable) ? 1 : -1;
}

int waitReadable (NativeSocket s, int timeoutMs)
{
    fd_set readable;
    FD_ZERO (&readable);
    FD_SET (s, &readable);
    timeval timeout{ timeoutMs / 1000, (timeoutMs % 1000) * 1000 };
    const auto result = select (0, &readable, nullptr, nullptr, &timeout);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Each socket user starts and ends its own use of Windows Sockets.
struct SocketLibrary
{
    SocketLibrary()
    {
        WSADATA data;
        started = WSAStartup (MAKEWORD (2, 2), &data) == 0;
    }

    ~SocketLibrary()
    {
        if (started)
            WSACleanup();
    }

    bool started = false;
};

#else
using NativeSocket = int;
using BufferLength = size_t;
const NativeSocket nativeInvalid = -1;

void closeNative (NativeSocket s)
{
    ::close (s);
}

bool setBlocking (NativeSocket s, bool shouldBlock)
{
    const auto flags = fcntl (s, F_GETFL, 0);

    if (flags < 0)
        return false;

    return fcntl (s, F_SETFL, shouldBlock ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

bool connectIsUnderWay()
{
    return errno == EINPROGRESS || errno == EWOULDBLOCK;
}

// A failed connect also makes the socket writable here, so the pending error
// decides. 1 connected, 0 still under way, -1 failed.
int pollConnect (NativeSocket s, int timeoutMs)
{
    pollfd entry{ s, POLLOUT, 0 };
    const auto result = poll (&entry, 1, timeoutMs);

    if (result == 0)
        return 0;

    int error = 0;
    socklen_t length = sizeof (error);
    return result > 0 && getsockopt (s, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 ? 1 : -1;
}

int waitReadable (NativeSocket s, int timeoutMs)
{
    pollfd entry{ s, POLLIN, 0 };
    const auto result = poll (&entry, 1, timeoutMs);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

struct SocketLibrary
{
    bool started = true;
};
#endif

// Waits in slices when an abort flag is given, so that setting it ends the
// wait within a few milliseconds. The time spent is measured, not counted in
// slices, so that a busy machine does not stretch the wait.
bool waitForConnect (NativeSocket s, int timeoutMs, const std::atomic<bool>* abort)
{
    constexpr int sliceMs = 10;
    const auto start = juce::Time::getMillisecondCounter();

    for (;;)
    {
        const auto left = timeoutMs - (int)(juce::Time::getMillisecondCounter() - start);

        if (left <= 0 || (abort != nullptr && abort->load()))
            return false;

        const auto result = pollConnect (s, abort != nullptr ? juce::jmin (sliceMs, left) : left);

        if (result != 0)
            return result > 0;
    }
}

sockaddr_in makeAddress (juce::uint32 hostOrderAddress, int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons ((unsigned short)port);
    address.sin_addr.s_addr = htonl (hostOrderAddress);
    return address;
}

NativeSocket toNative (PlatformSockets::Handle handle)
{
    return (NativeSocket)handle;
}

// A socket handed out holds its own use of Windows Sockets until it is closed.
NativeSocket openSocketWithLibrary (int type, int protocol)
{
#if defined(_WIN32)
    WSADATA data;

    if (WSAStartup (MAKEWORD (2, 2), &data) != 0)
        return nativeInvalid;
#endif

    const auto s = socket (AF_INET, type, protocol);

#if defined(_WIN32)
    if (s == nativeInvalid)
        WSACleanup();
#endif

    return s;
}

void closeSocketAndLibrary (PlatformSockets::Handle handle)
{
    if (handle == PlatformSockets::invalidHandle)
        return;

    closeNative (toNative (handle));

#if defined(_WIN32)
    WSACleanup();
#endif
}
} // namespace

int PlatformSockets::testTcpConnect (const juce::String& ip, int port, int timeoutMs,
                                     const std::atomic<bool>* abort)
{
    SocketLibrary library;
    const auto s = socket (AF_INET, SOCK_STREAM, IPPROTO_TCP);

    if (s == nativeInvalid)
        return -1;

    // Text that is no address cannot be reached; nothing is sent for it.
    juce::uint32 address = 0;

    if (!NetworkInterfaces::parseDottedAddress (ip.toRawUTF8(), address))
    {
        closeNative (s);
        return 0;
    }

    const auto target = makeAddress (address, port);

    if (!setBlocking (s, false))
    {
        closeNative (s);
        return -1;
    }

    const auto started = connect (s, reinterpret_cast<const sockaddr*> (&target), sizeof (target));
    const auto mayConnect = started == 0 || connectIsUnderWay();

    if (!setBlocking (s, true))
    {
        closeNative (s);
        return -2;
    }

    // A connect that failed at once (no route, for example) would leave no
    // pending error to find, so it must not be mistaken for a connection.
    const auto connected = mayConnect && (started == 0 || waitForConnect (s, timeoutMs, abort));
    closeNative (s);
    return connected ? 1 : 0;
}

PlatformSockets::Handle PlatformSockets::connectStreamSocket (const juce::String& ip, int port, int timeoutMs,
                                                              const std::atomic<bool>& abort)
{
    juce::uint32 address = 0;

    if (abort || !NetworkInterfaces::parseDottedAddress (ip.toRawUTF8(), address))
        return invalidHandle;

    const auto s = openSocketWithLibrary (SOCK_STREAM, IPPROTO_TCP);

    if (s == nativeInvalid)
        return invalidHandle;

    const auto target = makeAddress (address, port);
    auto connected = setBlocking (s, false);

    if (connected)
    {
        const auto started = connect (s, reinterpret_cast<const sockaddr*> (&target), sizeof (target));
        connected = started == 0 || (connectIsUnderWay() && waitForConnect (s, timeoutMs, &abort));
    }

    if (!connected || abort || !setBlocking (s, true))
    {
        closeStreamSocket ((Handle)s);
        return invalidHandle;
    }

    return (Handle)s;
}

void PlatformSockets::closeStreamSocket (Handle handle)
{
    closeSocketAndLibrary (handle);
}

int PlatformSockets::waitForStreamData (Handle handle, int timeoutMs)
{
    return waitReadable (toNative (handle), timeoutMs);
}

int PlatformSockets::receiveFromStream (Handle handle, char* buffer, int bufferSize)
{
    return (int)recv (toNative (handle), buffer, (BufferLength)bufferSize, 0);
}

int PlatformSockets::sendOnce (int streamSocketHandle, const void* data, int numBytes)
{
#if defined(_WIN32)
    return (int)send ((SOCKET)streamSocketHandle, static_cast<const char*> (data), numBytes, 0);
#else
    return (int)send (streamSocketHandle, data, (size_t)numBytes, MSG_NOSIGNAL);
#endif
}

PlatformSockets::Handle PlatformSockets::openBroadcastDatagramSocket (int localPort)
{
    const auto s = openSocketWithLibrary (SOCK_DGRAM, IPPROTO_UDP);

    if (s == nativeInvalid)
        return invalidHandle;

    const int on = 1;
    const auto broadcastOn =
        setsockopt (s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*> (&on), sizeof (on)) == 0;
    setsockopt (s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*> (&on), sizeof (on));

    const auto local = makeAddress (INADDR_ANY, localPort);
    const auto bound =
        broadcastOn && bind (s, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) == 0;

    if (!bound)
    {
        closeDatagramSocket ((Handle)s);
        return invalidHandle;
    }

    return (Handle)s;
}

void PlatformSockets::closeDatagramSocket (Handle handle)
{
    closeSocketAndLibrary (handle);
}

int PlatformSockets::sendDatagram (Handle handle, juce::uint32 address, int port, const void* data,
                                   int numBytes)
{
    const auto target = makeAddress (address, port);
    return (int)sendto (toNative (handle), static_cast<const char*> (data), (BufferLength)numBytes, 0,
                        reinterpret_cast<const sockaddr*> (&target), sizeof (target));
}

int PlatformSockets::waitForDatagram (Handle handle, int timeoutMs)
{
    return waitReadable (toNative (handle), timeoutMs);
}

int PlatformSockets::receiveDatagram (Handle handle, char* buffer, int bufferSize,
                                      juce::uint32& senderAddress)
{
    std::memset (buffer, 0, (size_t)bufferSize);
    sockaddr_in sender{};
    socklen_t senderLength = sizeof (sender);

    // Asking for the whole buffer lets a datagram that fills it show itself as
    // too long where the system would silently cut it.
    const auto received = recvfrom (toNative (handle), buffer, (BufferLength)bufferSize, 0,
                                    reinterpret_cast<sockaddr*> (&sender), &senderLength);

    if (received < 0 || received > bufferSize - 1)
    {
        std::memset (buffer, 0, (size_t)bufferSize);
        return -1;
    }

    senderAddress = ntohl (sender.sin_addr.s_addr);
    return (int)received;
}

} // namespace YAV
