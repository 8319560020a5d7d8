#include "PeerNetwork.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

namespace NamespaceTestSupport
{

namespace
{
// Before main, while the process has a single thread: every thread started
// later inherits the private namespace, so no probe of these tests can reach
// the computer's real interfaces, however the program is started.
const bool processIsIsolated = unshare (CLONE_NEWNET) == 0;

bool run (const juce::String& command)
{
    return std::system ((command + " >/dev/null 2>&1").toRawUTF8()) == 0;
}
} // namespace

PeerNetwork& PeerNetwork::get()
{
    static PeerNetwork network;
    return network;
}

PeerNetwork::PeerNetwork()
{
    if (!processIsIsolated)
    {
        problem = "no network namespace of its own (needs root)";
        return;
    }

    const auto id = juce::String ((int)getpid());
    localLink = "orva" + id;
    peerLink = "orvb" + id;
    peerName = "orvel-peer-" + id;

    const auto peer = "ip -n " + peerName + " ";
    const bool built =
        run ("ip link set lo up") && run ("ip netns add " + peerName) &&
        run ("ip link add " + localLink + " type veth peer name " + peerLink) &&
        run ("ip link set " + peerLink + " netns " + peerName) &&
        run ("ip addr add 10.77.0.1/24 dev " + localLink) && run ("ip link set " + localLink + " up") &&
        run (peer + "link set lo up") && run (peer + "addr add 10.77.0.2/24 dev " + peerLink) &&
        run (peer + "addr add 10.77.0.3/24 dev " + peerLink) && run (peer + "link set " + peerLink + " up") &&
        run ("ip route add 10.78.0.0/24 via 10.77.0.2");

    if (built)
        peerNamespace = open (("/var/run/netns/" + peerName).toRawUTF8(), O_RDONLY | O_CLOEXEC);

    // The open handle keeps the peer namespace alive; its name is not needed
    // any more, so nothing is left behind even if the tests crash.
    run ("ip netns del " + peerName);

    if (!built || peerNamespace < 0)
        problem = "could not build the veth link and peer namespace";
    else
        juce::Thread::sleep (200); // lets the link come up on both sides
}

PeerNetwork::~PeerNetwork()
{
    if (peerNamespace >= 0)
        close (peerNamespace);
}

bool PeerNetwork::runInPeer (const std::function<void()>& fn) const
{
    bool entered = false;
    std::thread worker (
        [this, &fn, &entered]
        {
            entered = setns (peerNamespace, CLONE_NEWNET) == 0;

            if (entered)
                fn();
        });
    worker.join();
    return entered;
}

bool PeerNetwork::addLocalAddress (const juce::String& cidr) const
{
    return run ("ip addr add " + cidr + " dev " + localLink);
}

void PeerNetwork::removeLocalAddress (const juce::String& cidr) const
{
    run ("ip addr del " + cidr + " dev " + localLink);
}

void PeerNetwork::runInEmptyNamespace (const std::function<void()>& fn)
{
    std::thread worker (
        [&fn]
        {
            if (unshare (CLONE_NEWNET) == 0)
                fn();
        });
    worker.join();
}

} // namespace NamespaceTestSupport
