#pragma once

namespace TestSupport
{
/** Leaves a pending error on the UDP socket behind descriptor, so that the
    next wait on it fails, without replacing the descriptor under a thread
    that may be using it: the socket is connected to a loopback port nobody
    listens on and sends there, and the "port unreachable" answer becomes the
    socket's error. Returns false where the platform offers no way to do it. */
bool leavePendingSocketError (int descriptor, int deadPort);
} // namespace TestSupport
