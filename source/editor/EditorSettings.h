#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** The editor settings file "ORVELRC.settings", shared by every instance and
    every format on the machine: in the folder "ORVELRC" of the folder all
    users share, or, where that file cannot be written, in the same place in
    the user's own roaming folder. The user's file reads the keys it lacks
    from the shared one.

    This is juce::ApplicationProperties::getCommonSettings (true) with the
    folders the platform layer names, so that every system keeps the file
    where its own rules put shared and per-user settings. Message thread. */
class EditorSettings
{
public:
    EditorSettings();
    ~EditorSettings();

    /** The file this editor reads and writes. The first call decides which:
        the shared file when it can be saved, else the user's own. Never null. */
    juce::PropertiesFile& getSettings();

    /** Saves a pending change and closes both files. */
    void closeFiles();

    /** The framework options of both files. */
    static juce::PropertiesFile::Options getOptions();

    static juce::File getCommonFile();
    static juce::File getUserFile();

private:
    void openFiles();

    std::unique_ptr<juce::PropertiesFile> userSettings, commonSettings;
    enum class CommonFile
    {
        notTriedYet,
        writable,
        readOnly
    };
    CommonFile commonFile = CommonFile::notTriedYet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorSettings)
};
