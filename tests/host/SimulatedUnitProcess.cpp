#include "SimulatedUnitProcess.h"

#include "support/KnobRequestPairs.h"

#include <string>

SimulatedUnitProcess::SimulatedUnitProcess()
    : juce::Thread ("simulated unit output")
{
}

SimulatedUnitProcess::~SimulatedUnitProcess()
{
    // Ending the program ends the output the thread reads.
    process.kill();
    stopThread (10000);
}

bool SimulatedUnitProcess::start (const juce::String& program, const juce::StringArray& options)
{
    auto arguments = options;
    arguments.insert (0, program);
    arguments.add ("--verbose");

    if (!process.start (arguments, juce::ChildProcess::wantStdOut))
        return false;

    startThread();
    return true;
}

int SimulatedUnitProcess::getHttpPort() const
{
    const juce::ScopedLock sl (lock);
    return httpPort;
}

std::vector<std::map<juce::String, float>> SimulatedUnitProcess::getKnobRequests() const
{
    const juce::ScopedLock sl (lock);
    return TestSupport::knobRequestPairs (requests);
}

// One byte at a time: the framework reads the pipe with fread, which waits
// until the whole buffer is full, and a line must count as soon as it ends.
void SimulatedUnitProcess::run()
{
    std::string line;
    char c = 0;

    while (!threadShouldExit() && process.readProcessOutput (&c, 1) == 1)
    {
        if (c != '\n')
        {
            line += c;
            continue;
        }

        takeLine (juce::String::fromUTF8 (line.data(), (int)line.size()).trimEnd());
        line.clear();
    }
}

void SimulatedUnitProcess::takeLine (const juce::String& line)
{
    const juce::ScopedLock sl (lock);

    if (line.startsWith ("GET "))
        requests.add (line.substring (4));
    else if (httpPort == 0 && line.startsWith ("Simulated unit "))
        httpPort = line.fromLastOccurrenceOf (":", false, false).getIntValue();
}
