#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

namespace YAV
{

/** The process's one receiver of the unit's data stream: one thread and one
    socket per UDP port in use, each datagram handed to every listener of
    that port, so that several instances can take data on the same port. */
class UdpStreamHub
{
public:
    /** Receives everything that arrives on a port, on that port's thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        virtual void datagramReceived (juce::String senderIp, juce::String text) = 0;

        /** Called after every wait on the socket, at least every 100 ms while
            it is healthy, so that a listener can notice silence. */
        virtual void tick() = 0;
    };

    class PortWorker;

    UdpStreamHub();
    ~UdpStreamHub();

    /** The live hub, or a new one when its last user has gone. Keep the
        returned pointer for as long as the hub is needed. */
    static std::shared_ptr<UdpStreamHub> getInstance();

    void addListener (int port, Listener* listener);

    /** Once this returns, the listener is never called again for that port;
        the port's thread has ended if it was the last listener. */
    void removeListener (int port, Listener* listener);

private:
    juce::CriticalSection hubLock;
    std::map<int, std::unique_ptr<PortWorker>> portWorkers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UdpStreamHub)
};

} // namespace YAV
