#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

/** What a test with a unit needs of a host, whatever the plug-in format: one
    instance of the plug-in, its parameters as the host sees them, its own
    state and an editor, driven from the calling (the host's main) thread. */
class HostUnderTest
{
public:
    using ParameterId = std::uint32_t;

    /** What the plug-in told the host by itself, as an automation lane in
        touch or latch mode would take it in. */
    struct Report
    {
        enum class Kind
        {
            value,
            gestureBegin
        };

        Kind kind;
        ParameterId parameter;
        double value;
    };

    virtual ~HostUnderTest() = default;

    /** Empty when the plug-in loaded and was made. */
    virtual juce::String getError() const = 0;

    virtual std::vector<ParameterId> getParameters() const = 0;
    virtual std::optional<ParameterId> findParameter (const juce::String& name) const = 0;
    virtual double getParameterValue (ParameterId) const = 0;

    /** Sets a value as the host's automation does, without it counting as a
        report of the plug-in's. */
    virtual void setParameterValue (ParameterId, double value) = 0;

    /** The plug-in's own state, taken out of whatever the format wraps it in,
        and put back. */
    virtual juce::MemoryBlock saveState() = 0;
    virtual bool loadState (const juce::MemoryBlock&) = 0;

    virtual bool openEditor() = 0;
    virtual void closeEditor() = 0;

    /** Runs the host's main thread until the condition holds or the time is up. */
    virtual bool idleUntil (const std::function<bool()>& condition, int timeoutMs) = 0;

    /** Every report so far, in order. */
    virtual std::vector<Report> getReports() const = 0;
};

/** The plug-in of a .clap file in the CLAP host of these tests. */
std::unique_ptr<HostUnderTest> makeClapHostUnderTest (const juce::File& clapFile);

/** A VST3 or VST2 plug-in ("VST3" or "VST") in JUCE's own hosting classes,
    as a DAW built on them loads it. */
std::unique_ptr<HostUnderTest> makePluginInstanceHostUnderTest (const juce::String& formatName,
                                                                const juce::File& plugin);
