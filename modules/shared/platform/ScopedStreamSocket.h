#pragma once

#include "PlatformSockets.h"

namespace YAV
{

/** Owns a stream socket made by PlatformSockets::connectStreamSocket and
    closes it on every way out of the request that uses it. */
class ScopedStreamSocket
{
public:
    explicit ScopedStreamSocket (PlatformSockets::Handle socketHandle)
        : handle (socketHandle)
    {
    }

    ~ScopedStreamSocket() { PlatformSockets::closeStreamSocket (handle); }

    bool isConnected() const noexcept { return handle != PlatformSockets::invalidHandle; }

    const PlatformSockets::Handle handle;

private:
    JUCE_DECLARE_NON_COPYABLE (ScopedStreamSocket)
};

} // namespace YAV
