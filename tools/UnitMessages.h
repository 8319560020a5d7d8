#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace Sim
{

/** The texts the unit puts on the wire, kept apart from the sockets so that
    each can be checked on its own. */
namespace UnitMessages
{

/** The bytes a computer sends to UDP port 4029 to find units. */
const juce::String& discoveryProbe();

/** A complete HTTP/1.1 reply with a status line, headers and the body. */
juce::String makeHttpReply (int statusCode, const juce::String& reason, const juce::String& body);

/** Body of "/dinfo": the device name and the serial after the marker SNR: ". */
juce::String makeDeviceInfoBody (const juce::String& deviceName, const juce::String& serial);

/** Body of "/info": starts with the data port so that nothing before it
    reads as "port". */
juce::String makeInfoBody (int dataPort, const juce::String& deviceName);

/** Body of every page the unit does not know, and of its 404 answers. */
juce::String makeNotFoundBody();

/** A reply that the computer must reject for being too short. */
juce::String makeShortReply (const juce::String& deviceName);

/** The answer to the discovery probe. It ends right after the serial, so a
    reader that takes ten characters three after the first colon gets exactly
    the serial when it has at most ten characters. */
juce::String makeDiscoveryReply (const juce::String& deviceName, const juce::String& serial);

/** The payload of a beacon; receivers look only at its sender. */
juce::String makeBeacon (const juce::String& deviceName, const juce::String& serial);

/** One data datagram: {"knobs": [[value, 0, 255, 0, override], ...], "comp": meter}. */
juce::String makeDeviceDataDatagram (const float* values, const bool* overrides, int numPositions, int meter);

/** The identifier/value pairs of a "/knob?" query ("1/127/10/1"). Pairs whose
    identifier is not a whole number or whose value is not a number are left out. */
std::vector<std::pair<int, float>> parseKnobQuery (const juce::String& query);

} // namespace UnitMessages
} // namespace Sim
