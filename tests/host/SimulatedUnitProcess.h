#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/** The simulated unit as a program of its own (orvel-sim-unit), for hosts
    that must not link any of the plug-in's code: started with the given
    options and --verbose, it prints where it listens and then each HTTP
    request as it arrives, which a thread collects here. */
class SimulatedUnitProcess : private juce::Thread
{
public:
    SimulatedUnitProcess();
    ~SimulatedUnitProcess() override;

    bool start (const juce::String& program, const juce::StringArray& options);

    /** The HTTP port from its first line, once that line has come. */
    int getHttpPort() const;

    /** The identifier/value pairs of every "/knob?" request so far, in order. */
    std::vector<std::map<juce::String, float>> getKnobRequests() const;

private:
    void run() override;
    void takeLine (const juce::String& line);

    juce::ChildProcess process;
    mutable juce::CriticalSection lock;
    juce::StringArray requests;
    int httpPort = 0;
};
