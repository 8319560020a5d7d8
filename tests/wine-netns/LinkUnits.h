#pragma once

#include <juce_core/juce_core.h>

namespace WineNamespaceTestSupport
{

/** The simulated units on the other end of the link, Linux programs that the
    launcher (scripts/lib/wine-netns-run.sh) starts and stops in the unit's
    namespace when this program asks it through files in a shared folder. */
class LinkUnits
{
public:
    static constexpr const char* firstAddress = "10.77.0.2";
    static constexpr const char* secondAddress = "10.77.0.3";
    /** Routed into the unit's namespace, which drops it: no answer, ever. */
    static constexpr const char* droppingAddress = "10.78.0.5";

    /** Empty when the launcher set this program up; otherwise why not. */
    static juce::String getProblem();

    /** Starts the named unit with orvel-sim-unit's options; returns once it
        listens. A unit of that name must not be running. */
    static bool start (const juce::String& name, const juce::StringArray& options);

    /** Ends the named unit's program, as pulling its plug would. */
    static bool stop (const juce::String& name);

    /** Every request target the named unit has logged ("/knob?..."), oldest
        first, since it was last started. */
    static juce::StringArray requestsOf (const juce::String& name);

private:
    static juce::File controlFolder();
    static bool ask (const juce::String& request);
};

} // namespace WineNamespaceTestSupport
