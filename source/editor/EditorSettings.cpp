#include "EditorSettings.h"

#include "platform/PlatformFolders.h"
#include "service/SettingsFileGate.h"

namespace
{
const juce::String applicationName ("ORVELRC");

juce::File settingsFileIn (const juce::String& folderPath)
{
    if (!juce::File::isAbsolutePath (folderPath))
        return {};

    const auto options = EditorSettings::getOptions();
    return juce::File (folderPath)
        .getChildFile (options.applicationName)
        .getChildFile (options.applicationName + "." + options.filenameSuffix);
}
// The framework reads a settings file with parsers that trust it, so it only
// ever sees a file that our gate admits. A file refused there holds no
// setting that could be read, as one that does not parse: it is removed, and
// the next save writes a new one. One that cannot be removed is left alone,
// and its settings live in memory only.
std::unique_ptr<juce::PropertiesFile> openSettingsFile (const juce::File& file,
                                                        const juce::PropertiesFile::Options& options)
{
    if (Service::SettingsFileGate::removeUnlessSafe (file))
        return std::make_unique<juce::PropertiesFile> (file, options);

    return std::make_unique<juce::PropertiesFile> (juce::File(), options);
}
} // namespace

EditorSettings::EditorSettings() = default;

EditorSettings::~EditorSettings()
{
    closeFiles();
}

juce::PropertiesFile::Options EditorSettings::getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = true;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

juce::File EditorSettings::getCommonFile()
{
    return settingsFileIn (YAV::PlatformFolders::getCommonAppDataPath());
}

juce::File EditorSettings::getUserFile()
{
    return settingsFileIn (YAV::PlatformFolders::getRoamingAppDataPath());
}

juce::PropertiesFile& EditorSettings::getSettings()
{
    openFiles();

    if (commonFile == CommonFile::notTriedYet)
        commonFile = commonSettings->save() ? CommonFile::writable : CommonFile::readOnly;

    return commonFile == CommonFile::writable ? *commonSettings : *userSettings;
}

void EditorSettings::openFiles()
{
    if (userSettings != nullptr)
        return;

    auto options = getOptions();
    options.commonToAllUsers = false;
    userSettings = openSettingsFile (getUserFile(), options);

    options.commonToAllUsers = true;
    commonSettings = openSettingsFile (getCommonFile(), options);

    userSettings->setFallbackPropertySet (commonSettings.get());
}

void EditorSettings::closeFiles()
{
    // Each file saves a pending change as it closes.
    userSettings.reset();
    commonSettings.reset();
}
