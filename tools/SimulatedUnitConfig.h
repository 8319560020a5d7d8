#pragma once

#include <juce_core/juce_core.h>

namespace Sim
{

/** How one simulated unit presents itself on the network. */
struct SimulatedUnitConfig
{
    juce::String address = "127.0.0.2"; // IPv4 the unit binds its TCP (HTTP) and UDP sockets to
    int httpPort = 18080;               // HTTP server port; 0 takes any free port (see getHttpPort)
    juce::String deviceName = "ORVELRC";
    juce::String serial = "ORV-0001"; // a discovery reply carries at most ten characters of it
    int dataPort = 0;                 // UDP data port reported by /info and used as stream target port
    juce::String
        dataTarget; // stream target address; empty = the peer that last talked to it over HTTP (or 127.0.0.1)
    int streamIntervalMs = 50; // 0 = no automatic stream (tests call sendDatagramNow())
    bool answerDiscovery =
        false; // listen on UDP 4029 and answer the probe (tests doing this run in their own netns)
    bool sendBeacons = false; // send a beacon to beaconAddress:50004 every beaconIntervalMs
    int beaconIntervalMs = 1000;
    juce::String beaconAddress = "127.255.255.255";
    // Every reply waits a delay drawn evenly from [replyDelayMinMs, replyDelayMaxMs]
    // after the request has been taken in, as a loaded unit or a slow link would.
    int replyDelayMinMs = 0;
    int replyDelayMaxMs = 0;
};

/** How the unit's HTTP server treats the requests it accepts. */
enum class HttpBehaviour
{
    normal,
    silent,      // accept, never answer
    closeAtOnce, // accept then close
    notFound,    // 404 page
    serverError, // 500 page
    shortPage,   // every page shorter than 200 characters
    slow,        // wait httpDelayMs before answering
    inPieces     // reply in small chunks with pauses
};

} // namespace Sim
