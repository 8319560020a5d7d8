/*
 * Resolves per-user and machine-wide folders. On Windows, each function asks the shell for one
 * CSIDL folder and returns the empty text when that fails. Elsewhere the paths follow the XDG
 * variables, falling back to fixed folders below HOME, or to the empty text when HOME is unset as
 * well.
 */
#include "PlatformFolders.h"

#if defined(_WIN32)
#include <windows.h>
#include <shlobj.h>
#endif

namespace YAV
{

#if defined(_WIN32)

namespace
{
juce::String getShellFolder (int csidl)
{
    // The shell call writes into a buffer of MAX_PATH characters; FALSE asks it not to create a
    // missing folder.
    wchar_t path[MAX_PATH] = {};

    if (!SHGetSpecialFolderPathW (nullptr, path, csidl, FALSE))
        return {};

    return juce::String (path);
}
} // namespace

juce::String PlatformFolders::getRoamingAppDataPath()
{
    return getShellFolder (CSIDL_APPDATA);
}
juce::String PlatformFolders::getLocalAppDataPath()
{
    return getShellFolder (CSIDL_LOCAL_APPDATA);
}
juce::String PlatformFolders::getDocumentsPath()
{
    return getShellFolder (CSIDL_PERSONAL);
}
juce::String PlatformFolders::getCommonAppDataPath()
{
    return getShellFolder (CSIDL_COMMON_APPDATA);
}

#else

namespace
{
juce::String getHomePath()
{
    return juce::SystemStats::getEnvironmentVariable ("HOME", {});
}

// An XDG variable only counts when it holds an absolute path.
juce::String getXdgPath (const char* variable, const char* fallbackBelowHome)
{
    auto value = juce::SystemStats::getEnvironmentVariable (variable, {});

    // An unset, empty or relative value falls through to the fallback below HOME.
    if (juce::File::isAbsolutePath (value))
        return value;

    auto home = getHomePath();
    // With XDG_DATA_HOME unset and HOME "/home/u", the local data path becomes
    // "/home/u/.local/share".
    return home.isEmpty() ? juce::String() : home + "/" + fallbackBelowHome;
}

// XDG_DOCUMENTS_DIR is normally kept in user-dirs.dirs rather than in the
// environment, written as "$HOME/Documents".
juce::String readUserDirsDocuments()
{
    auto configHome = getXdgPath ("XDG_CONFIG_HOME", ".config");

    if (configHome.isEmpty())
        return {};

    juce::StringArray lines;
    // A missing file loads as empty text, which gives no lines and so the empty result.
    lines.addLines (juce::File (configHome).getChildFile ("user-dirs.dirs").loadFileAsString());

    for (auto line : lines)
    {
        line = line.trim();

        if (!line.startsWith ("XDG_DOCUMENTS_DIR="))
            continue;

        // Only the first matching line counts: XDG_DOCUMENTS_DIR="$HOME/Documents" with HOME
        // "/home/u" gives "/home/u/Documents", and a relative result is refused.
        auto value = line.fromFirstOccurrenceOf ("=", false, false).unquoted();
        value = value.replace ("$HOME", getHomePath());
        return juce::File::isAbsolutePath (value) ? value : juce::String();
    }

    return {};
}
} // namespace

juce::String PlatformFolders::getRoamingAppDataPath()
{
    return getXdgPath ("XDG_CONFIG_HOME", ".config");
}
juce::String PlatformFolders::getLocalAppDataPath()
{
    return getXdgPath ("XDG_DATA_HOME", ".local/share");
}

juce::String PlatformFolders::getDocumentsPath()
{
    // The order is the environment, then user-dirs.dirs, then "Documents" below HOME.
    auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("XDG_DOCUMENTS_DIR", {});

    if (juce::File::isAbsolutePath (fromEnvironment))
        return fromEnvironment;

    auto fromUserDirs = readUserDirsDocuments();

    if (fromUserDirs.isNotEmpty())
        return fromUserDirs;

    auto home = getHomePath();
    return home.isEmpty() ? juce::String() : home + "/Documents";
}

// XDG_CONFIG_DIRS lists the machine's configuration folders, most important first.
juce::String PlatformFolders::getCommonAppDataPath()
{
    // For "cfg:/etc/xdg", the relative first entry is skipped and "/etc/xdg" is returned; an unset
    // variable gives no tokens, and so the fixed default.
    const auto folders = juce::StringArray::fromTokens (
        juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_DIRS", {}), ":", {});

    for (const auto& folder : folders)
        if (juce::File::isAbsolutePath (folder))
            return folder;

    return "/etc/xdg";
}

#endif

} // namespace YAV
