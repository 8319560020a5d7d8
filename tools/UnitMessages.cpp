/*
 * Builds every text the simulated unit sends and parses the one it reads: HTTP replies around a
 * body, the bodies of its pages, the discovery probe and its answer, the beacon, the knob
 * datagram, and the pairs of a knob query. These are pure string functions; the only state is the
 * static probe, so UnitState and UnitUdpPeer just call them and move the results onto the wire.
 */
#include "UnitMessages.h"

namespace Sim
{
namespace UnitMessages
{

namespace
{
juce::String numberText (float value)
{
    return juce::String (value);
}

bool isDecimalNumber (const juce::String& text, bool allowFraction)
{
    if (text.isEmpty())
        return false;

    // Fractions also admit '.' and '-' in any place, and requiring at least one digit rejects "-"
    // or "." on their own. Identifiers may hold digits only, so "-1" is rejected as an identifier.
    const auto allowed = allowFraction ? "0123456789.-" : "0123456789";
    return text.containsOnly (allowed) && text.containsAnyOf ("0123456789");
}
} // namespace

const juce::String& discoveryProbe()
{
    // Built once on first use and returned by reference, so every caller compares against the same
    // text.
    static const juce::String probe ("Ciao Mac ist hier");
    return probe;
}

juce::String makeHttpReply (int statusCode, const juce::String& reason, const juce::String& body)
{
    // Finders reject any "/dinfo" reply that holds the digits 404, headers
    // included, so the length header must never spell them.
    auto paddedBody = body;

    // The byte count is measured again after each added space. A 404-byte body becomes 405 bytes
    // and a 1404-byte body becomes 1405; a body whose own text holds the digits is left as it is.
    while (juce::String (paddedBody.getNumBytesAsUTF8()).contains ("404"))
        paddedBody << " ";

    return "HTTP/1.1 " + juce::String (statusCode) + " " + reason + "\r\n" +
           "Content-Type: text/plain; charset=utf-8\r\n" +
           "Content-Length: " + juce::String (paddedBody.getNumBytesAsUTF8()) + "\r\n" +
           "Connection: close\r\n" + "\r\n" + paddedBody;
}

juce::String makeDeviceInfoBody (const juce::String& deviceName, const juce::String& serial)
{
    return "Brannow Audio Tonkontor device information\r\n"
           "Model: " +
           deviceName +
           "\r\n"
           "SNR: \"" +
           serial +
           "\"\r\n"
           "Firmware: \"2.1.0\"\r\n"
           "Hardware: \"Rev C\"\r\n"
           "Description: \"Stereo compressor with equaliser section, remote controlled\"\r\n"
           "Remote: \"HTTP knob interface and UDP data stream\"\r\n";
}

juce::String makeInfoBody (int dataPort, const juce::String& deviceName)
{
    return "{\"port\": " + juce::String (dataPort) + ", \"device\": \"" + deviceName +
           "\", \"stream\": \"udp\", \"format\": \"knobs and comp\", \"channels\": 2}\r\n";
}

juce::String makeNotFoundBody()
{
    return "Error 404: the page you asked for does not exist on this unit.\r\n";
}

juce::String makeShortReply (const juce::String& deviceName)
{
    return "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + deviceName + "\r\n";
}

juce::String makeDiscoveryReply (const juce::String& deviceName, const juce::String& serial)
{
    return "Orvel " + deviceName + " SNR: \"" + serial;
}

juce::String makeBeacon (const juce::String& deviceName, const juce::String& serial)
{
    return deviceName + " beacon " + serial;
}

juce::String makeDeviceDataDatagram (const float* values, const bool* overrides, int numPositions, int meter)
{
    juce::StringArray positions;

    // values and overrides must each hold at least numPositions entries; positions are written in
    // index order as [value, 0, 255, 0, true|false].
    for (int i = 0; i < numPositions; ++i)
        positions.add ("[" + numberText (values[i]) + ", 0, 255, 0, " + (overrides[i] ? "true" : "false") +
                       "]");

    return "{\"knobs\": [" + positions.joinIntoString (", ") + "], \"comp\": " + juce::String (meter) + "}";
}

std::vector<std::pair<int, float>> parseKnobQuery (const juce::String& query)
{
    const auto parts = juce::StringArray::fromTokens (query, "/", {});
    std::vector<std::pair<int, float>> pairs;

    // Tokens are taken two at a time and a trailing token without a partner is dropped. A rejected
    // pair does not shift the pairs after it: "x/5/2/9" yields only (2, 9).
    for (int i = 0; i + 1 < parts.size(); i += 2)
        if (isDecimalNumber (parts[i], false) && isDecimalNumber (parts[i + 1], true))
            pairs.emplace_back (parts[i].getIntValue(), parts[i + 1].getFloatValue());

    return pairs;
}

} // namespace UnitMessages
} // namespace Sim
