/*
 * Checks how YAV::PlatformFolders finds the per-user and shared folders: from the XDG variables, a
 * user-dirs.dirs file and HOME on non-Windows systems, and from the shell on Windows.
 * ScopedEnvironment records each variable before a test changes it and restores them all when the
 * fixture is destroyed, so every test starts from the environment its fixture built. XdgFolders
 * points HOME at a fresh temporary folder and clears the XDG variables. The parameterised
 * XdgVariable cases then set one variable and compare a getter with that value or with a fallback
 * below the home. ShellFolders instead gives each XDG variable an existing folder and compares the
 * results with JUCE's own special locations.
 */
#include <gtest/gtest.h>

#include "platform/PlatformFolders.h"

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

// The per-user folders come from the shell on Windows (run under Wine in the
// cross build) and from the XDG variables elsewhere. Each group skips itself
// on the other kind of system.

namespace
{
bool onWindows()
{
    // The operating system type is a bit set, so the Windows family bit is masked out rather than
    // compared for equality, which accepts every Windows version.
    return (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) != 0;
}

/** Changes environment variables for one test and puts back what was there. */
class ScopedEnvironment
{
public:
    // Copying is deleted because two copies would each restore the same saved list on destruction.
    ScopedEnvironment() = default;
    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

    ~ScopedEnvironment()
    {
        // Restores in reverse order, so a variable changed twice in one test ends with its oldest
        // snapshot. For example, setting XDG_CONFIG_HOME to /srv/first and then /srv/second
        // records the original first and "/srv/first" second; undoing the second record first
        // leaves the original in place.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        {
            if (it->wasSet)
                setenv (it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv (it->name.c_str());
        }
    }

    void set (const char* name, const juce::String& value)
    {
        // The old value must be recorded before setenv, because afterwards it can no longer be
        // read.
        remember (name);
        setenv (name, value.toRawUTF8(), 1);
    }

    void unset (const char* name)
    {
        remember (name);
        unsetenv (name);
    }

private:
    struct Saved
    {
        // Name and value are copied into std::string because the pointer from getenv may not
        // survive later environment changes.
        std::string name;
        // Keeps "unset" apart from "set to the empty string", which the RoamingEmpty case depends
        // on.
        bool wasSet;
        std::string value;
    };

    void remember (const char* name)
    {
        const char* old = std::getenv (name);
        saved.push_back ({ name, old != nullptr, old != nullptr ? old : "" });
    }

    std::vector<Saved> saved;
};

// These four variables are cleared for every XDG test and given real folders for every shell test.
const char* const xdgVariables[] = { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR",
                                     "XDG_CONFIG_DIRS" };

/** A made-up home folder with every XDG variable cleared. */
class XdgFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp stops the test body from running, so the XDG expectations never meet
        // Windows.
        if (onWindows())
            GTEST_SKIP() << "Windows takes the shell's folders";

        // createTempFile only picks an unused name, so the directory is made explicitly. HOME then
        // points there, and every fallback path lands inside a folder the test owns.
        home = juce::File::createTempFile ("orvel-home");
        ASSERT_TRUE (home.createDirectory());
        environment.set ("HOME", home.getFullPathName());

        for (auto* variable : xdgVariables)
            environment.unset (variable);
    }

    void TearDown() override { home.deleteRecursively(); }

    // Builds the expected text by plain string joining, so below(".config") is the home path
    // followed by "/.config".
    juce::String below (const char* relative) const { return home.getFullPathName() + "/" + relative; }

    // An ASSERT failing here returns from this helper only, not from the calling test; gtest still
    // records the failure.
    void writeUserDirs (const juce::File& configHome, const juce::String& text) const
    {
        ASSERT_TRUE (configHome.createDirectory());
        ASSERT_TRUE (configHome.getChildFile ("user-dirs.dirs").replaceWithText (text));
    }

    juce::File home;
    ScopedEnvironment environment;
};

struct XdgCase
{
    // Used as the generated test name, so each description must be unique and made only of
    // letters, digits or underscores.
    const char* description;
    const char* variable;
    // When this is nullptr, the variable is left as SetUp cleared it.
    const char* value; // nullptr: unset
    // The getter under test, so one case list covers roaming, local and documents folders.
    juce::String (*folder)();
    const char* expectedBelowHome; // nullptr: expect the variable's value itself
};

// Names the case in test lists rather than dumping its bytes.
void PrintTo (const XdgCase& c, std::ostream* os)
{
    *os << c.description;
}

class XdgVariable : public XdgFolders, public ::testing::WithParamInterface<XdgCase>
{
};
} // namespace

// Relative and empty values are expected to be ignored. For example, RoamingRelative sets
// XDG_CONFIG_HOME to "config" yet still expects home + "/.config".
TEST_P (XdgVariable, TakesAnAbsoluteValueElseFallsBackBelowHome)
{
    const auto& c = GetParam();

    // A null value means the case tests the unset variable, so nothing is set.
    if (c.value != nullptr)
        environment.set (c.variable, c.value);

    // A null expectedBelowHome means an absolute value must be returned unchanged, as in
    // "/srv/orvel/config".
    const auto expected =
        c.expectedBelowHome != nullptr ? below (c.expectedBelowHome) : juce::String (c.value);
    EXPECT_EQ (c.folder(), expected);
}

INSTANTIATE_TEST_SUITE_P (
    PlatformFolders, XdgVariable,
    ::testing::Values (XdgCase{ "RoamingUnset", "XDG_CONFIG_HOME", nullptr,
                                YAV::PlatformFolders::getRoamingAppDataPath, ".config" },
                       XdgCase{ "RoamingAbsolute", "XDG_CONFIG_HOME", "/srv/orvel/config",
                                YAV::PlatformFolders::getRoamingAppDataPath, nullptr },
                       XdgCase{ "RoamingRelative", "XDG_CONFIG_HOME", "config",
                                YAV::PlatformFolders::getRoamingAppDataPath, ".config" },
                       XdgCase{ "RoamingEmpty", "XDG_CONFIG_HOME", "",
                                YAV::PlatformFolders::getRoamingAppDataPath, ".config" },
                       XdgCase{ "LocalUnset", "XDG_DATA_HOME", nullptr,
                                YAV::PlatformFolders::getLocalAppDataPath, ".local/share" },
                       XdgCase{ "LocalAbsolute", "XDG_DATA_HOME", "/srv/orvel/data",
                                YAV::PlatformFolders::getLocalAppDataPath, nullptr },
                       XdgCase{ "LocalRelative", "XDG_DATA_HOME", "./data",
                                YAV::PlatformFolders::getLocalAppDataPath, ".local/share" },
                       XdgCase{ "DocumentsAbsolute", "XDG_DOCUMENTS_DIR", "/srv/orvel/docs",
                                YAV::PlatformFolders::getDocumentsPath, nullptr },
                       XdgCase{ "DocumentsRelative", "XDG_DOCUMENTS_DIR", "docs",
                                YAV::PlatformFolders::getDocumentsPath, "Documents" }),
    [] (const auto& info) { return std::string (info.param.description); });

// XDG_CONFIG_DIRS is a colon-separated list. Only the first absolute entry counts, so
// "relative:/srv/second" yields "/srv/second", and an empty, unset or wholly relative list gives
// "/etc/xdg".
TEST_F (XdgFolders, CommonFolderIsTheFirstAbsoluteConfigDirElseEtcXdg)
{
    const std::pair<const char*, const char*> cases[] = {
        { nullptr, "/etc/xdg" },
        { "", "/etc/xdg" },
        { "/srv/first:/srv/second", "/srv/first" },
        { "relative:/srv/second", "/srv/second" },
        { "relative", "/etc/xdg" },
    };

    // Each pass sets or unsets the variable again, so no case inherits the previous one's value.
    for (const auto& [value, expected] : cases)
    {
        if (value != nullptr)
            environment.set ("XDG_CONFIG_DIRS", value);
        else
            environment.unset ("XDG_CONFIG_DIRS");

        // The streamed value labels which case failed, since all cases share one test.
        EXPECT_EQ (YAV::PlatformFolders::getCommonAppDataPath(), expected)
            << (value != nullptr ? value : "unset");
    }
}

TEST_F (XdgFolders, DocumentsComeFromUserDirsInTheConfigHome)
{
    const auto configHome = home.getChildFile ("elsewhere");
    // Pointing XDG_CONFIG_HOME elsewhere means user-dirs.dirs must be read from that folder rather
    // than ~/.config.
    environment.set ("XDG_CONFIG_HOME", configHome.getFullPathName());

    // The decoy in ~/.config must not be read once XDG_CONFIG_HOME names another folder.
    writeUserDirs (home.getChildFile (".config"), "XDG_DOCUMENTS_DIR=\"$HOME/Decoy\"\n");
    // The comment line, the unrelated desktop entry and the leading spaces must all be tolerated,
    // and $HOME must be replaced with the home path to give home + "/Papers".
    writeUserDirs (configHome, "# written by xdg-user-dirs-update\n"
                               "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                               "  XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");

    EXPECT_EQ (YAV::PlatformFolders::getDocumentsPath(), below ("Papers"));
}

TEST_F (XdgFolders, DocumentsVariableWinsOverUserDirs)
{
    // A user-dirs entry exists and would give ~/Papers, so only the variable winning explains the
    // expected /srv/orvel/docs.
    writeUserDirs (home.getChildFile (".config"), "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    environment.set ("XDG_DOCUMENTS_DIR", "/srv/orvel/docs");

    EXPECT_EQ (YAV::PlatformFolders::getDocumentsPath(), "/srv/orvel/docs");
}

TEST_F (XdgFolders, UnusableUserDirsEntryFallsBackToHomeDocuments)
{
    // Each entry overwrites the same file: a relative path, an empty path, and a file with no
    // documents entry. All three must fall back to home + "/Documents".
    for (auto* entry :
         { "XDG_DOCUMENTS_DIR=\"Papers\"\n", "XDG_DOCUMENTS_DIR=\"\"\n", "XDG_MUSIC_DIR=\"$HOME/Music\"\n" })
    {
        writeUserDirs (home.getChildFile (".config"), entry);
        EXPECT_EQ (YAV::PlatformFolders::getDocumentsPath(), below ("Documents")) << entry;
    }
}

// Two reads with different values in between show the getter keeps no cached result.
TEST_F (XdgFolders, EachCallAsksTheEnvironmentAgain)
{
    environment.set ("XDG_CONFIG_HOME", "/srv/first");
    EXPECT_EQ (YAV::PlatformFolders::getRoamingAppDataPath(), "/srv/first");

    environment.set ("XDG_CONFIG_HOME", "/srv/second");
    EXPECT_EQ (YAV::PlatformFolders::getRoamingAppDataPath(), "/srv/second");
}

TEST_F (XdgFolders, AskingCreatesNothing)
{
    YAV::PlatformFolders::getRoamingAppDataPath();
    YAV::PlatformFolders::getLocalAppDataPath();
    YAV::PlatformFolders::getDocumentsPath();

    // ignoreHiddenFiles hides dot-folders, so the two checks below look for .config and .local
    // directly.
    EXPECT_EQ (
        home.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"),
        0);
    EXPECT_FALSE (home.getChildFile (".config").exists());
    EXPECT_FALSE (home.getChildFile (".local").exists());
}

TEST_F (XdgFolders, WithoutHomeOrVariablesThereIsNoFolder)
{
    // SetUp already cleared every XDG variable, so with HOME gone too no folder can be built and
    // each getter must return an empty string.
    environment.unset ("HOME");

    EXPECT_EQ (YAV::PlatformFolders::getRoamingAppDataPath(), juce::String());
    EXPECT_EQ (YAV::PlatformFolders::getLocalAppDataPath(), juce::String());
    EXPECT_EQ (YAV::PlatformFolders::getDocumentsPath(), juce::String());
}

//==============================================================================
namespace
{
/** Other tests of this program point the XDG variables at folders of their
    own, which need not exist; the shell names only existing folders. The
    Wine prefix the suite runs in maps the shell folders onto those
    variables, so each gets a fresh existing folder here (Windows itself
    ignores them). */
class ShellFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!onWindows())
            GTEST_SKIP() << "only Windows has shell folders";

        // root is only an unused name from createTempFile until this creates it.
        ASSERT_TRUE (root.createDirectory());

        for (auto* variable : xdgVariables)
        {
            // Each variable gets its own subfolder named after it, so the four folders are
            // existing and distinct.
            const auto folder = root.getChildFile (variable);
            ASSERT_TRUE (folder.createDirectory());
            environment.set (variable, folder.getFullPathName());
        }
    }

    void TearDown() override { root.deleteRecursively(); }

    juce::File root{ juce::File::createTempFile ("orvel-shell") };
    ScopedEnvironment environment;
};
} // namespace

TEST_F (ShellFolders, AreTheUsersExistingAndDistinctFolders)
{
    const auto roaming = YAV::PlatformFolders::getRoamingAppDataPath();
    const auto local = YAV::PlatformFolders::getLocalAppDataPath();
    const auto documents = YAV::PlatformFolders::getDocumentsPath();
    const auto common = YAV::PlatformFolders::getCommonAppDataPath();

    // JUCE asks the shell for the same folders by its own code: a swapped or
    // wrong folder shows here, or in the checks that the three differ.
    EXPECT_EQ (juce::File (roaming),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
    EXPECT_EQ (juce::File (documents), juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
    EXPECT_EQ (juce::File (common),
               juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory));

    // Local has no JUCE comparison above, so these path checks together with the distinctness
    // checks are what cover it.
    for (const auto& path : { roaming, local, documents, common })
    {
        EXPECT_TRUE (juce::File::isAbsolutePath (path)) << path;
        EXPECT_TRUE (juce::File (path).isDirectory()) << path;
    }

    // Distinctness catches two getters returning the same folder, which the equality checks alone
    // could miss for the local folder.
    EXPECT_NE (roaming, local);
    EXPECT_NE (roaming, documents);
    EXPECT_NE (local, documents);
    EXPECT_NE (common, roaming);
}

TEST_F (ShellFolders, ComeFromTheShellNotFromTheEnvironment)
{
    const auto roaming = YAV::PlatformFolders::getRoamingAppDataPath();
    const auto local = YAV::PlatformFolders::getLocalAppDataPath();
    // Requiring non-empty first keeps the later equality checks from passing trivially as empty
    // equals empty.
    ASSERT_TRUE (roaming.isNotEmpty());
    ASSERT_TRUE (local.isNotEmpty());

    // Changing APPDATA and LOCALAPPDATA after the first read must not alter the results, showing
    // the paths are not taken from these variables.
    environment.set ("APPDATA", "C:\\nowhere\\roaming");
    environment.set ("LOCALAPPDATA", "C:\\nowhere\\local");

    EXPECT_EQ (YAV::PlatformFolders::getRoamingAppDataPath(), roaming);
    EXPECT_EQ (YAV::PlatformFolders::getLocalAppDataPath(), local);
}
