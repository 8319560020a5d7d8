#pragma once

#include "ScopedEnvironmentVariable.h"

#include <juce_core/juce_core.h>

namespace TestSupport
{
/** Points the per-user folders (documents, roaming and local application data)
    and the folder all users share at a fresh temporary folder for as long as it lives, so that nothing a
    test constructs writes below the real home folder. Construct it before
    anything that asks for those folders. */
class ScopedUserFolders
{
public:
    ScopedUserFolders()
        : root (createRoot())
        , documents (root.getChildFile ("Documents"))
        , roamingAppData (root.getChildFile ("config"))
        , localAppData (root.getChildFile ("data"))
        , commonAppData (root.getChildFile ("common"))
    {
        documents.createDirectory();
    }

    ~ScopedUserFolders() { root.deleteRecursively(); }

    const juce::File root, documents, roamingAppData, localAppData, commonAppData;

private:
    static juce::File createRoot()
    {
        auto folder = juce::File::createTempFile ("orvel-user-folders");
        folder.createDirectory();
        return folder;
    }

    static std::string pathOf (const juce::File& folder) { return folder.getFullPathName().toStdString(); }

    const ScopedEnvironmentVariable documentsVariable{ "XDG_DOCUMENTS_DIR", pathOf (documents) };
    const ScopedEnvironmentVariable configVariable{ "XDG_CONFIG_HOME", pathOf (roamingAppData) };
    const ScopedEnvironmentVariable dataVariable{ "XDG_DATA_HOME", pathOf (localAppData) };
    const ScopedEnvironmentVariable commonVariable{ "XDG_CONFIG_DIRS", pathOf (commonAppData) };

    JUCE_DECLARE_NON_COPYABLE (ScopedUserFolders)
};
} // namespace TestSupport
