#include "support/SocketFaults.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace TestSupport
{
bool leavePendingSocketError (int descriptor, int deadPort)
{
    sockaddr_in deadEnd{};
    deadEnd.sin_family = AF_INET;
    deadEnd.sin_port = htons ((uint16_t)deadPort);
    deadEnd.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

    // Only a connected socket is told of the unreachable port.
    return ::connect (descriptor, reinterpret_cast<const sockaddr*> (&deadEnd), sizeof (deadEnd)) == 0 &&
           ::send (descriptor, "x", 1, 0) == 1;
}
} // namespace TestSupport
