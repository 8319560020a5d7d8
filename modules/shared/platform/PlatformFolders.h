#pragma once

#include <juce_core/juce_core.h>

namespace YAV
{

/** The folders the system names for us: the user's own and the one shared
    by every user of the machine.

    On Windows these are the shell's folders; elsewhere the XDG base
    directories stand in for them (see README). Each call asks the system
    again and returns an empty path when the system names no such folder;
    nothing is created.
*/
struct PlatformFolders
{
    /** Windows: CSIDL_APPDATA. Elsewhere: $XDG_CONFIG_HOME, else ~/.config */
    static juce::String getRoamingAppDataPath();

    /** Windows: CSIDL_LOCAL_APPDATA. Elsewhere: $XDG_DATA_HOME, else ~/.local/share */
    static juce::String getLocalAppDataPath();

    /** Windows: CSIDL_PERSONAL. Elsewhere: XDG_DOCUMENTS_DIR, else ~/Documents */
    static juce::String getDocumentsPath();

    /** The machine's folder shared by all users.
        Windows: CSIDL_COMMON_APPDATA. Elsewhere: the first absolute entry of
        $XDG_CONFIG_DIRS, else /etc/xdg */
    static juce::String getCommonAppDataPath();
};

} // namespace YAV
