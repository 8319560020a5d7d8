/*
 * Checks writeLog, which appends entries to a day file in a per-device folder under the
 * application-data folder. ScopedLogFolder moves that folder to a test location, and SetUp skips
 * every test when it cannot. Entries read back as number:::message:::file:::line::: with a
 * newline. The tests also cover device names, a folder that cannot be made and a missing data
 * folder.
 */
#include <gtest/gtest.h>

#include "support/ScopedEnvironmentVariable.h"
#include "LogWriter.h"
#include "network/ScopedLogFolder.h"

#include <cstdlib>

using NetworkTestSupport::ScopedLogFolder;

namespace
{
class LogWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!logs.isRedirected())
            GTEST_SKIP() << "the local application-data folder cannot be moved here";
    }

    ScopedLogFolder logs;
};
} // namespace

TEST_F (LogWriter, WritesEachEntryExactlyIntoTheDayFileOfTheDeviceFolder)
{
    // Only the part after the last backslash is kept as the file: "trailing\\" leaves that field
    // empty, and a name without a backslash stays whole.
    writeLog (35, "Device gefunden ", "C:\\build\\modules\\yav_device_finder\\DeviceFinder.cpp", 160,
              "ORVELRC");
    writeLog (101, juce::String::fromUTF8 ("two\r\nlines ::: and \xc3\xa4"), "no backslash here.cpp", 86,
              "ORVELRC");
    writeLog (0, "", "trailing\\", 0, "ORVELRC");

    const auto expectedName = juce::Time::getCurrentTime().formatted ("%d-%m-%Y") + ".txt";
    const auto file = logs.getDeviceFolder().getChildFile (expectedName);
    ASSERT_TRUE (file.existsAsFile()) << expectedName;

    // The message's CR and LF are written as the text \r\n, so each entry stays on one line.
    EXPECT_EQ (logs.readLog(), juce::String::fromUTF8 ("35:::Device gefunden :::DeviceFinder.cpp:::160:::\n"
                                                       "101:::two\\r\\nlines ::: and \xc3\xa4:::no backslash "
                                                       "here.cpp:::86:::\n"
                                                       "0:::::::::0:::\n"));
}

TEST_F (LogWriter, EachDeviceNameHasItsOwnFolder)
{
    writeLog (1, "first", "a", 1, "ORVELRC");
    writeLog (1, "other", "b", 2, "OTHER");

    EXPECT_EQ (logs.readLog ("ORVELRC"), ScopedLogFolder::entry (1, "first", "a", 1));
    EXPECT_EQ (logs.readLog ("OTHER"), ScopedLogFolder::entry (1, "other", "b", 2));
}

TEST_F (LogWriter, AnEntryThatCannotBeWrittenIsLostAndTheNextCallTriesAgain)
{
    // A plain file where the company folder belongs.
    const auto blocker = logs.getRoot().getChildFile ("Brannow Audio Tonkontor");
    // A plain file at the company folder's path stops the folder from being made, so the first
    // entry cannot be written.
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));
    writeLog (1, "lost", "a", 1, "ORVELRC");

    ASSERT_TRUE (blocker.deleteFile());
    writeLog (1, "kept", "a", 2, "ORVELRC");

    // Only "kept" is read back: the failed entry is not held for a later call.
    EXPECT_EQ (logs.readLog(), ScopedLogFolder::entry (1, "kept", "a", 2));
}

TEST_F (LogWriter, NothingIsWrittenWithoutAnApplicationDataFolder)
{
    {
        const TestSupport::ScopedEnvironmentVariable relativeData ("XDG_DATA_HOME", "relative/not/used");
        // A relative XDG_DATA_HOME and an empty HOME leave no application-data folder, so nothing
        // is written, not even under the working directory.
        const TestSupport::ScopedEnvironmentVariable noHome ("HOME", "");
        writeLog (1, "nowhere", "a", 1, "ORVELRC");
    }

    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("relative").exists());
}
