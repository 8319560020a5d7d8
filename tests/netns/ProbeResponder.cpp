#include "ProbeResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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
} // namespace

ProbeResponder::ProbeResponder (std::vector<Answer> answersToSend, int repeatMs)
    : answers (std::move (answersToSend))
    , repeatEveryMs (repeatMs)
{
}

ProbeResponder::~ProbeResponder()
{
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

        if (poll (&entry, 1, repeatEveryMs > 0 ? repeatEveryMs : 20) != 1)
        {
            if (repeatEveryMs > 0 && proberLength > 0)
                answer (&prober, (int)proberLength);

            continue;
        }

        char buffer[512] = {};
        proberLength = sizeof (prober);
        const auto received = recvfrom (listener, buffer, sizeof (buffer) - 1, 0,
                                        reinterpret_cast<sockaddr*> (&prober), &proberLength);

        if (received != 17 || std::strcmp (buffer, "Ciao Mac ist hier") != 0)
            continue;

        ++probes;
        answer (&prober, (int)proberLength);
    }
}

void ProbeResponder::answer (const void* prober, int proberLength)
{
    for (size_t i = 0; i < answers.size(); ++i)
        sendto (senders[i], answers[i].bytes.getData(), answers[i].bytes.getSize(), 0,
                static_cast<const sockaddr*> (prober), (socklen_t)proberLength);
}

} // namespace NamespaceTestSupport
