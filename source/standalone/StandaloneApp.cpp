// The standalone program: the framework's own standalone application, except
// that its settings file passes our gate before the framework reads it.

#include <juce_core/system/juce_TargetPlatform.h>

#include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
#include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
#include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "service/SettingsFileGate.h"

namespace YAV
{

class StandaloneApp : public juce::JUCEApplication
{
public:
    // Storage parameters are set while the application object is built, before initialise asks
    // appProperties for the user settings, so both settings files have been through the gate
    // before the framework opens either.
    StandaloneApp() { appProperties.setStorageParameters (gatedOptions()); }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        // The window reads and writes the gated per-user settings; false leaves that object owned
        // by appProperties, which saves it in shutdown.
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        // The window is destroyed before saveIfNeeded, so whatever it writes into the settings as
        // it goes is part of what is saved.
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        // The plug-in's state is saved on every quit request, including each delayed retry below.
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            // Some modal component was still open, so the request is made again after 100 ms
            // through getInstance, which needs no captured pointer; this repeats until nothing
            // modal is left and quit runs.
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    // The framework's own choices, so that the program keeps the files it has
    // always kept. The framework opens the per-user and the shared file;
    // while either is unsafe and cannot be removed, neither is read.
    juce::PropertiesFile::Options gatedOptions()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif

        // The shared file is checked first, then the per-user one, because getDefaultFile derives
        // each path from commonToAllUsers.
        for (const auto common : { true, false })
        {
            options.commonToAllUsers = common;

            // An unsafe file that stays makes applicationName empty, so the second pass and the
            // files opened later take their paths from an empty name rather than the program's.
            if (!Service::SettingsFileGate::removeUnlessSafe (options.getDefaultFile()))
                options.applicationName = {};
        }

        return options;
    }

    juce::ApplicationProperties appProperties;
    // Null before initialise and after shutdown, which systemRequestedQuit checks for.
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};

} // namespace YAV

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new YAV::StandaloneApp();
}
