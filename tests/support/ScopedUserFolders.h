#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>

namespace TestSupport
{
/** Points the per-user folders (documents, roaming and local application data)
    at a fresh temporary folder for as long as it lives, so that nothing a
    test constructs writes below the real home folder. Construct it before
    anything that asks for those folders. */
class ScopedUserFolders
{
public:
    ScopedUserFolders()
        : root (juce::File::createTempFile ("orvel-user-folders"))
        , documents (root.getChildFile ("Documents"))
        , roamingAppData (root.getChildFile ("config"))
        , localAppData (root.getChildFile ("data"))
    {
        root.createDirectory();
        documents.createDirectory();
        set ("XDG_DOCUMENTS_DIR", documents, savedDocuments);
        set ("XDG_CONFIG_HOME", roamingAppData, savedConfig);
        set ("XDG_DATA_HOME", localAppData, savedData);
    }

    ~ScopedUserFolders()
    {
        restore ("XDG_DOCUMENTS_DIR", savedDocuments);
        restore ("XDG_CONFIG_HOME", savedConfig);
        restore ("XDG_DATA_HOME", savedData);
        root.deleteRecursively();
    }

    const juce::File root, documents, roamingAppData, localAppData;

private:
    static void set (const char* name, const juce::File& folder, std::optional<std::string>& saved)
    {
        if (const auto* old = std::getenv (name))
            saved = old;

        put (name, folder.getFullPathName().toStdString());
    }

    // An empty value counts as unset for every reader of these variables.
    static void restore (const char* name, const std::optional<std::string>& saved)
    {
        put (name, saved.value_or (std::string()));
    }

    // putenv is the one setter both POSIX and the Windows runtime offer. It
    // keeps the pointer it is given, so each text has to outlive its setting.
    static void put (const std::string& name, const std::string& value)
    {
        static std::deque<std::string> keptAlive;
        keptAlive.push_back (name + "=" + value);
        ::putenv (keptAlive.back().data());
    }

    std::optional<std::string> savedDocuments, savedConfig, savedData;

    JUCE_DECLARE_NON_COPYABLE (ScopedUserFolders)
};
} // namespace TestSupport
