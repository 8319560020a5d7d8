/*
 * Points the current user's Local AppData shell folder entry in the registry at the given folder
 * while the object lives, then restores or deletes that entry.
 */
#include "support/LocalAppDataRedirect.h"

namespace TestSupport
{
namespace
{
const juce::String
    localAppDataKey ("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\"
                     "User Shell Folders\\Local AppData");
} // namespace

LocalAppDataRedirect::LocalAppDataRedirect (const juce::File& folder)
{
    // Checked apart from the value, since an absent value reads back as an empty string.
    hadValue = juce::WindowsRegistry::valueExists (localAppDataKey);
    previousValue = juce::WindowsRegistry::getValue (localAppDataKey);
    juce::WindowsRegistry::setValue (localAppDataKey, folder.getFullPathName());
}

LocalAppDataRedirect::~LocalAppDataRedirect()
{
    if (hadValue)
        juce::WindowsRegistry::setValue (localAppDataKey, previousValue);
    else
        juce::WindowsRegistry::deleteValue (localAppDataKey);
}
} // namespace TestSupport
