/*
 * Plays scripted equipment that answers the discovery probe. start binds a listener on UDP port
 * 4029 with packet info turned on, plus one sender socket per answer bound to that answer's
 * address, then starts a thread in run. That thread counts each datagram that is exactly the probe
 * text, records its source and destination under probeLock, and sends every answer back to the
 * prober, each from its own socket. With a repeat interval, each poll time-out resends the answers
 * to the last prober. The destructor stops and joins the thread before it closes the sockets.
 */
#include "ProbeResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

namespace NamespaceTestSupport
{

namespace
{
int boundDatagramSocket (const char* address, int port)
{
    const auto s = socket (AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt (s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons ((unsigned short)port);
    inet_pton (AF_INET, address, &local.sin_addr);

    if (s >= 0 && bind (s, reinterpret_cast<const sockaddr*> (&local), sizeof (local)) == 0)
        return s;

    if (s >= 0)
        close (s);

    return -1;
}

juce::String addressAndPort (const in_addr& address, unsigned short networkPort)
{
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop (AF_INET, &address, text, sizeof (text));
    // sin_port is held in network byte order, so ntohs turns it back into a readable number such
    // as 4029.
    return juce::String (text) + ":" + juce::String (ntohs (networkPort));
}
} // namespace

ProbeResponder::ProbeResponder (std::vector<Answer> answersToSend, int repeatMs)
    : answers (std::move (answersToSend))
    , repeatEveryMs (repeatMs)
{
}

ProbeResponder::~ProbeResponder()
{
    // Set before the join; run sees it at the latest one poll time-out later.
    stopping = true;

    if (thread.joinable())
        thread.join();

    for (auto s : senders)
        close (s);

    if (listener >= 0)
        close (listener);
}

bool ProbeResponder::start()
{
    listener = boundDatagramSocket ("0.0.0.0", 4029);

    // Tells each probe's destination address, so that a probe sent to a unit
    // rather than to the broadcast address shows.
    const int on = 1;
    if (listener >= 0)
        setsockopt (listener, IPPROTO_IP, IP_PKTINFO, &on, sizeof (on));

    for (const auto& answer : answers)
        senders.push_back (boundDatagramSocket (answer.fromAddress.toRawUTF8(), 0));

    for (auto s : senders)
        if (s < 0)
            return false;

    if (listener < 0)
        return false;

    thread = std::thread ([this] { run(); });
    return true;
}

void ProbeResponder::run()
{
    sockaddr_in prober{};
    socklen_t proberLength = 0;

    while (!stopping)
    {
        pollfd entry{ listener, POLLIN, 0 };

        // Without a repeat interval the 20 ms time-out only bounds how long stopping goes
        // unchecked; resending needs a prober already seen, as proberLength starts at 0.
        if (poll (&entry, 1, repeatEveryMs > 0 ? repeatEveryMs : 20) != 1)
        {
            if (repeatEveryMs > 0 && proberLength > 0)
                answer (&prober, (int)proberLength);

            continue;
        }

        char buffer[512] = {};
        char control[256] = {};
        // One byte short of the buffer, so the zeroed last byte keeps it terminated for strcmp.
        iovec part{ buffer, sizeof (buffer) - 1 };
        msghdr message{};
        message.msg_name = &prober;
        message.msg_namelen = sizeof (prober);
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof (control);

        const auto received = recvmsg (listener, &message, 0);
        // Kept across turns of the loop, so that repeats go to the last sender seen.
        proberLength = message.msg_namelen;

        if (received != 17 || std::strcmp (buffer, "Ciao Mac ist hier") != 0)
            continue;

        {
            const std::lock_guard<std::mutex> lock (probeLock);
            lastSource = addressAndPort (prober.sin_addr, prober.sin_port);

            for (auto* c = CMSG_FIRSTHDR (&message); c != nullptr; c = CMSG_NXTHDR (&message, c))
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                    lastTarget = addressAndPort (
                        reinterpret_cast<const in_pktinfo*> (CMSG_DATA (c))->ipi_addr, htons (4029));
        }

        ++probes;
        answer (&prober, (int)proberLength);
    }
}

juce::String ProbeResponder::getLastProbeTarget() const
{
    const std::lock_guard<std::mutex> lock (probeLock);
    return lastTarget;
}

juce::String ProbeResponder::getLastProbeSource() const
{
    const std::lock_guard<std::mutex> lock (probeLock);
    return lastSource;
}

void ProbeResponder::answer (const void* prober, int proberLength)
{
    for (size_t i = 0; i < answers.size(); ++i)
        sendto (senders[i], answers[i].bytes.getData(), answers[i].bytes.getSize(), 0,
                static_cast<const sockaddr*> (prober), (socklen_t)proberLength);
}

} // namespace NamespaceTestSupport
