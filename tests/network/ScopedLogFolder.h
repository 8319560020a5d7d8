#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "platform/PlatformFolders.h"

#include <cstdlib>

namespace NetworkTestSupport
{

/** Points the local application-data folder (XDG_DATA_HOME) at a fresh
    temporary folder for the life of the object, so that the log never lands
    in the real home, and reads back what was logged into one device folder.

    Under Wine the test prefix maps the shell's folder onto the same variable
    (scripts/lib/windows-wine-run.sh); where the folder cannot be moved, the
    log checks fail rather than check nothing. */
class ScopedLogFolder
{
public:
    ScopedLogFolder()
    {
        if (const auto* previous = std::getenv ("XDG_DATA_HOME"))
            previousValue = previous, hadValue = true;

        folder.createDirectory();
        setenv ("XDG_DATA_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedLogFolder()
    {
        if (hadValue)
            setenv ("XDG_DATA_HOME", previousValue.toRawUTF8(), 1);
        else
            unsetenv ("XDG_DATA_HOME");

        folder.deleteRecursively();
    }

    bool isRedirected() const { return juce::File (YAV::PlatformFolders::getLocalAppDataPath()) == folder; }

    /** Checks the whole text of the day's file of device. */
    void expectLog (const juce::String& expected, const juce::String& device = "ORVELRC") const
    {
        ASSERT_TRUE (isRedirected()) << "the log would go to " << YAV::PlatformFolders::getLocalAppDataPath();
        EXPECT_EQ (readLog (device), expected);
    }

    juce::File getRoot() const { return folder; }

    juce::File getDeviceFolder (const juce::String& device = "ORVELRC") const
    {
        return folder.getChildFile ("Brannow Audio Tonkontor").getChildFile (device);
    }

    /** The whole text of the day's file of device, with the platform's line
        breaks read back as line feeds; empty when nothing was logged. */
    juce::String readLog (const juce::String& device = "ORVELRC") const
    {
        const auto files = getDeviceFolder (device).findChildFiles (juce::File::findFiles, false, "*.txt");
        if (files.size() != 1)
            return {};

        // The writer opens the file in text mode, which on Windows writes each
        // line feed as carriage return and line feed.
        const auto text = files.getFirst().loadFileAsString();
        const auto windows = (juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) != 0;
        return windows ? text.replace ("\r\n", "\n") : text;
    }

    /** One entry as the log writer puts it into the file. */
    static juce::String entry (int code, const juce::String& message, const juce::String& source, int line)
    {
        return juce::String (code) + ":::" + message + ":::" + source + ":::" + juce::String (line) + ":::\n";
    }

private:
    juce::File folder{ juce::File::createTempFile ("orvel-log") };
    juce::String previousValue;
    bool hadValue = false;

    JUCE_DECLARE_NON_COPYABLE (ScopedLogFolder)
};

} // namespace NetworkTestSupport
