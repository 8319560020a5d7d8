/*
 * Keeps one port worker per port in use. The worker is created with the port's first listener and
 * destroyed, ending its thread, when removeListener leaves it with none. hubLock serialises these
 * changes and the hub's teardown.
 */
#include "UdpStreamHub.h"

#include "ProcessWideInstance.h"
#include "UdpStreamHubPortWorker.h"

namespace YAV
{

UdpStreamHub::UdpStreamHub() = default;

UdpStreamHub::~UdpStreamHub()
{
    const juce::ScopedLock lock (hubLock);
    portWorkers.clear();
}

std::shared_ptr<UdpStreamHub> UdpStreamHub::getInstance()
{
    return ProcessWideInstance<UdpStreamHub>::get();
}

void UdpStreamHub::addListener (int port, Listener* listener)
{
    const juce::ScopedLock lock (hubLock);

    // operator[] inserts an empty slot for a new port, which is filled just below.
    auto& worker = portWorkers[port];

    if (worker == nullptr)
        worker = std::make_unique<PortWorker> (port);

    worker->addListener (listener);
}

void UdpStreamHub::removeListener (int port, Listener* listener)
{
    const juce::ScopedLock lock (hubLock);

    const auto found = portWorkers.find (port);

    if (found == portWorkers.end())
        return;

    if (found->second->removeListener (listener) == 0)
        portWorkers.erase (found);
}

} // namespace YAV
