#pragma once

namespace YAV::NetworkPorts
{
/** Where the unit's web server listens unless the state names another port. */
constexpr int defaultHttpPort = 80;

constexpr int highestPort = 65535;

/** Whether a number names a port one can connect or send to (0 cannot be). */
constexpr bool isValidPort (long port) noexcept
{
    return port >= 1 && port <= highestPort;
}
} // namespace YAV::NetworkPorts
