/*
 * Points XDG_DATA_HOME at the given folder while the object lives, then restores the earlier
 * value, or unsets the variable when there was none.
 */
#include "support/LocalAppDataRedirect.h"

#include <cstdlib>

namespace TestSupport
{
LocalAppDataRedirect::LocalAppDataRedirect (const juce::File& folder)
{
    if (const auto* previous = std::getenv ("XDG_DATA_HOME"))
        previousValue = previous, hadValue = true;

    setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
}

LocalAppDataRedirect::~LocalAppDataRedirect()
{
    if (hadValue)
        setenv ("XDG_DATA_HOME", previousValue.toRawUTF8(), 1);
    else
        unsetenv ("XDG_DATA_HOME");
}
} // namespace TestSupport
