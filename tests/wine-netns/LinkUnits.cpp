/*
 * Drives an outside launcher through files in a shared folder named by an environment variable:
 * start and stop write numbered requests and wait for the launcher's answer, and requestsOf reads
 * a unit's log from there.
 */
#include "LinkUnits.h"

namespace WineNamespaceTestSupport
{

namespace
{
// The folder's path as this program names it (under Wine, on drive Z:).
constexpr const char* controlVariable = "ORVEL_UNIT_CONTROL";
} // namespace

juce::String LinkUnits::getProblem()
{
    if (juce::SystemStats::getEnvironmentVariable (controlVariable, {}).isEmpty())
        return juce::String ("needs the link that scripts/lib/wine-netns-run.sh builds (") + controlVariable +
               " is not set)";

    if (!controlFolder().isDirectory())
        return "the launcher's control folder " + controlFolder().getFullPathName() + " is not there";

    return {};
}

juce::File LinkUnits::controlFolder()
{
    return juce::File (juce::SystemStats::getEnvironmentVariable (controlVariable, {}));
}

bool LinkUnits::start (const juce::String& name, const juce::StringArray& options)
{
    return ask ("start " + name + " " + options.joinIntoString (" "));
}

bool LinkUnits::stop (const juce::String& name)
{
    return ask ("stop " + name);
}

juce::StringArray LinkUnits::requestsOf (const juce::String& name)
{
    juce::StringArray lines, targets;
    controlFolder().getChildFile (name + ".log").readLines (lines);

    // Only lines starting with "GET " count, and their remaining text, with trailing space
    // trimmed, is the target: "GET /knob?a=1" gives "/knob?a=1".
    for (const auto& line : lines)
        if (line.startsWith ("GET "))
            targets.add (line.substring (4).trimEnd());

    return targets;
}

// The launcher takes a request once it is whole (renamed into place) and
// answers with a file of the same number.
bool LinkUnits::ask (const juce::String& request)
{
    // Counted per program run and padded to six digits, so the first request is 000001.
    static int lastNumber = 0;
    const auto number = juce::String (++lastNumber).paddedLeft ('0', 6);
    const auto folder = controlFolder();
    const auto draft = folder.getChildFile (number + ".draft");

    if (!draft.replaceWithText (request + "\n", false, false, "\n") ||
        !draft.moveFileTo (folder.getChildFile (number + ".request")))
        return false;

    const auto answer = folder.getChildFile (number + ".done");

    // Polls every 20 ms for up to 20000 ms; on timeout the answer file is missing, loads as empty,
    // and the call returns false.
    for (int waited = 0; waited < 20000 && !answer.existsAsFile(); waited += 20)
        juce::Thread::sleep (20);

    return answer.loadFileAsString().trim() == "ok";
}

} // namespace WineNamespaceTestSupport
