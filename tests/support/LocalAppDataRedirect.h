#pragma once

#include <juce_core/juce_core.h>

namespace TestSupport
{
/** Points the user's local application-data folder, where the log writer
    writes, at a folder of the test's for the life of the object: on Linux
    through XDG_DATA_HOME, on Windows through the user's shell folder in the
    registry, which the shell reads on every call. The previous setting comes
    back afterwards. */
class LocalAppDataRedirect
{
public:
    explicit LocalAppDataRedirect (const juce::File& folder);
    ~LocalAppDataRedirect();

private:
    juce::String previousValue;
    bool hadValue = false;

    JUCE_DECLARE_NON_COPYABLE (LocalAppDataRedirect)
};
} // namespace TestSupport
