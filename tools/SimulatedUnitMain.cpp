// orvel-sim-unit: runs one simulated Orvel unit until it is stopped (or for
// --duration seconds), for demos and end-to-end checks.

#include "SimulatedUnit.h"

#include <cmath>
#include <iostream>

namespace
{
// Printed verbatim for --help or -h. The defaults it lists match the config defaults and
// defaultDataPort below.
const char* const helpText = R"(Usage: orvel-sim-unit [options]

Runs a simulated Orvel unit: an HTTP server ("/dinfo", "/info", "/knob?"), a UDP
data stream, and optionally the discovery answer and beacons.

Options (values as "--option VALUE" or "--option=VALUE"):
  --address IPV4          address to bind TCP and UDP sockets to (default 127.0.0.2)
  --http-port N           HTTP server port, 0 = any free port (default 18080)
  --device-name TEXT      device name in /dinfo and discovery replies (default ORVELRC)
  --serial TEXT           serial number, at most 10 characters (default ORV-0001)
  --data-port N           UDP port reported by /info and streamed to (default 9010)
  --data-target IPV4      stream target; default: the last HTTP peer, else 127.0.0.1
  --stream-interval MS    milliseconds between datagrams, 0 = no stream (default 50)
  --discovery / --no-discovery
                          answer the probe on UDP 4029 (default off)
  --beacons / --no-beacons
                          send beacons to UDP 50004 (default off)
  --beacon-interval MS    milliseconds between beacons (default 1000)
  --beacon-address IPV4   beacon destination (default 127.255.255.255)
  --reply-delay-ms MS | MIN-MAX
                          answer each HTTP request MS milliseconds after it
                          arrived, or after a random time in MIN..MAX (default 0)
  --knob INDEX=VALUE      start value of knob array position 0..13 (repeatable)
  --override INDEX        set the manual-override flag of a position (repeatable)
  --meter LEVEL           meter (compression) level 0..255 (default 0)
  --turn INDEX            keep turning knob INDEX on the unit, 0 to 255 and back
                          every 8 s, as a hand on the front panel would
  --duration SECONDS      exit after this many seconds (default: run until killed)
  --verbose               print each HTTP request as it arrives
  -h, --help              show this text

Knob array positions: 0 Bypass, 1-9 knobs, 10 60 Hz, 11 120 Hz, 12 Routing,
13 brightness. Several units can run side by side on 127.0.0.2, 127.0.0.3, ...
with the same HTTP port.
)";

// The config's own data port default is 0; this tool reports and streams to this port unless
// --data-port is given.
constexpr int defaultDataPort = 9010;

/** Every value given to a repeatable option, in the forms "--opt V" and "--opt=V". */
juce::StringArray repeatedValues (const juce::ArgumentList& args, const juce::String& option)
{
    // Example: "--knob 1=5 --knob=2=7" gives "1=5" and "2=7", since only the first "=" splits the
    // inline form. A bare option as the last argument is skipped, and a value taken by the spaced
    // form is jumped over so it is not read as an option.
    juce::StringArray values;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& text = args[i].text;

        if (text.startsWith (option + "="))
            values.add (text.fromFirstOccurrenceOf ("=", false, false));
        else if (text == option && i + 1 < args.size())
            values.add (args[++i].text);
    }

    return values;
}

juce::String textOption (const juce::ArgumentList& args, const char* option, const juce::String& fallback)
{
    const auto values = repeatedValues (args, option);
    // The last occurrence wins, so a later --http-port overrides an earlier one.
    return values.isEmpty() ? fallback : values[values.size() - 1];
}

int intOption (const juce::ArgumentList& args, const char* option, int fallback)
{
    // Text with no leading number reads as 0, so "--http-port abc" asks for any free port.
    return textOption (args, option, juce::String (fallback)).getIntValue();
}

bool flagOption (const juce::ArgumentList& args, const char* on, const char* off, bool fallback)
{
    // The off form wins whatever the order, so "--beacons --no-beacons" and the reverse both
    // disable.
    if (args.containsOption (off))
        return false;

    return args.containsOption (on) || fallback;
}

Sim::SimulatedUnitConfig configFrom (const juce::ArgumentList& args)
{
    Sim::SimulatedUnitConfig config;
    config.address = textOption (args, "--address", config.address);
    config.httpPort = intOption (args, "--http-port", config.httpPort);
    config.deviceName = textOption (args, "--device-name", config.deviceName);
    config.serial = textOption (args, "--serial", config.serial);
    // Falls back to defaultDataPort rather than the config default.
    config.dataPort = intOption (args, "--data-port", defaultDataPort);
    config.dataTarget = textOption (args, "--data-target", config.dataTarget);
    config.streamIntervalMs = intOption (args, "--stream-interval", config.streamIntervalMs);
    config.answerDiscovery = flagOption (args, "--discovery", "--no-discovery", config.answerDiscovery);
    config.sendBeacons = flagOption (args, "--beacons", "--no-beacons", config.sendBeacons);
    config.beaconIntervalMs = intOption (args, "--beacon-interval", config.beaconIntervalMs);
    config.beaconAddress = textOption (args, "--beacon-address", config.beaconAddress);
    return config;
}

/** "150" gives {150, 150}, "150-400" gives {150, 400}; false if neither. */
bool parseDelayRange (const juce::String& text, int& minMs, int& maxMs)
{
    // Splitting on "-" gives one part for "150" and two for "150-400"; "1-2-3" or empty text
    // fails.
    const auto parts = juce::StringArray::fromTokens (text.trim(), "-", {});

    if (parts.isEmpty() || parts.size() > 2)
        return false;

    // Digits only and at most six per part, so each value stays well inside int range, and signs
    // or inner spaces are refused.
    for (const auto& part : parts)
        if (part.isEmpty() || !part.containsOnly ("0123456789") || part.length() > 6)
            return false;

    minMs = parts[0].getIntValue();
    maxMs = parts[parts.size() - 1].getIntValue();
    // A reversed range such as "400-150" is refused here rather than reordered.
    return minMs <= maxMs;
}

bool applyReplyDelay (const juce::ArgumentList& args, Sim::SimulatedUnit& unit)
{
    // An absent option parses as "0", meaning no delay. A bad value makes main exit with code 2.
    const auto text = textOption (args, "--reply-delay-ms", "0");
    int minMs = 0, maxMs = 0;

    if (!parseDelayRange (text, minMs, maxMs))
    {
        std::cerr << "--reply-delay-ms expects MS or MIN-MAX, got " << text << "\n";
        return false;
    }

    unit.setReplyDelay (minMs, maxMs);
    return true;
}

bool applyStartValues (const juce::ArgumentList& args, Sim::SimulatedUnit& unit)
{
    // Each assignment splits at its first "=". A missing "=" stops the program, but an index or
    // value that is not a number reads as 0.
    for (const auto& assignment : repeatedValues (args, "--knob"))
    {
        if (!assignment.contains ("="))
        {
            std::cerr << "--knob expects INDEX=VALUE, got " << assignment << "\n";
            return false;
        }

        unit.setKnob (assignment.upToFirstOccurrenceOf ("=", false, false).getIntValue(),
                      assignment.fromFirstOccurrenceOf ("=", false, false).getFloatValue());
    }

    for (const auto& index : repeatedValues (args, "--override"))
        unit.setOverride (index.getIntValue(), true);

    // The meter is always set, to 0 when --meter is absent.
    unit.setMeter (intOption (args, "--meter", 0));
    return true;
}

// A hand on the unit's front panel: one full sweep of the knob, 0 to 255
// and back, every eight seconds.
void turnKnob (Sim::SimulatedUnit& unit, int index)
{
    constexpr double periodMs = 8000.0;
    // The phase comes from the millisecond counter rather than from launch, so the sweep starts at
    // an arbitrary point.
    const auto phase = std::fmod (juce::Time::getMillisecondCounterHiRes(), periodMs) / periodMs;
    // Triangle wave: phase 0.25 gives 0.5 (127.5, rounded to 128), phase 0.5 gives 1.0 (255), and
    // phase 0.75 gives 0.5 again.
    const auto triangle = phase < 0.5 ? phase * 2.0 : 2.0 - phase * 2.0;
    unit.setKnob (index, (float)std::round (triangle * 255.0));
}

void runFor (Sim::SimulatedUnit& unit, int durationSeconds, bool verbose, int turnedKnob)
{
    // With a duration of 0 or less, endTime is unused and the loop runs until the process is
    // killed.
    const auto endTime = juce::Time::getMillisecondCounterHiRes() + durationSeconds * 1000.0;
    int reported = 0;

    while (durationSeconds <= 0 || juce::Time::getMillisecondCounterHiRes() < endTime)
    {
        // Blocks until the log holds more than reported entries or 200 ms pass. The return value
        // is not used, because new entries are read below.
        unit.waitForRequests (reported + 1, 200);

        // The turned knob is refreshed once per pass, so its steps are as coarse as the wait
        // above.
        if (turnedKnob >= 0)
            turnKnob (unit, turnedKnob);

        if (!verbose)
            continue;

        const auto log = unit.getRequestLog();

        // reported counts the lines already printed, so each logged target is printed once, in
        // arrival order.
        for (; reported < log.size(); ++reported)
            std::cout << "GET " << log[reported] << std::endl;
    }
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::ArgumentList args (argc, argv);

    // Help is checked before anything binds, so it works even when the address is taken.
    if (args.containsOption ("--help|-h"))
    {
        std::cout << helpText;
        return 0;
    }

    Sim::SimulatedUnit unit (configFrom (args));

    // Start values go into the shared state before start, so the first page and datagram already
    // carry them. Option errors exit with 2, and a failed bind with 1.
    if (!applyStartValues (args, unit) || !applyReplyDelay (args, unit))
        return 2;

    if (!unit.start())
    {
        std::cerr << "orvel-sim-unit: could not bind " << unit.getAddress() << " (HTTP port "
                  << unit.getHttpPort() << ")\n";
        return 1;
    }

    // Printed after start, so a requested port 0 shows the port actually bound.
    std::cout << "Simulated unit " << unit.getSerial() << " at http://" << unit.getAddress() << ":"
              << unit.getHttpPort() << "/" << std::endl;

    runFor (unit, intOption (args, "--duration", 0), args.containsOption ("--verbose"),
            intOption (args, "--turn", -1));
    return 0;
}
