#include "OrvelEditor.h"

#include "AboutUs.h"
#include "MainMenu.h"
#include "MakerWebSite.h"
#include "ManualIpCheck.h"
#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"

// The editor's main menu, what its entries do, and the one-at-a-time notice.
//
// Every window opened from here owns itself and may outlive the editor, but
// not the instance: the processor keeps a weak reference to each and closes
// those still open when it goes. Each callback that comes back holds a weak
// reference and finds the editor (or, for the identify confirmation, the
// processor) gone, then does nothing.

using namespace StateIdentifiers;

namespace
{
constexpr int menuMinimumWidth = 150;

const char* const identifyText =
    "This will blink the connected device's Bypass button for about 6 seconds so you can tell which "
    "physical unit this plugin is talking to. The bypass will engage and disengage rapidly during the "
    "blink - this briefly affects the live audio path.";
} // namespace

void OrvelEditor::showMainMenu()
{
    mainMenu = std::make_unique<juce::PopupMenu> (MainMenu::build (apvts.state, deviceEntries));
    mainMenu->setLookAndFeel (&menuLook);
    menuOptions = std::make_unique<juce::PopupMenu::Options> (juce::PopupMenu::Options()
                                                                  .withTargetComponent (menuButton.get())
                                                                  .withMinimumWidth (menuMinimumWidth));

    mainMenuOpen = true;
    mainMenu->showMenuAsync (*menuOptions,
                             [editor = juce::Component::SafePointer<OrvelEditor> (this)] (int result)
                             {
                                 if (editor == nullptr)
                                     return;

                                 editor->mainMenuOpen = false;
                                 editor->handleMenuResult (result);
                             });
}

void OrvelEditor::handleMenuResult (int result)
{
    switch (result)
    {
        case MainMenu::dismissed:
            break;

        case MainMenu::showIp:
            showInfo ("IP Address", apvts.state[DEVICE_IP].toString());
            break;

        case MainMenu::website:
            // Only an address goes into the URL: the system may hand the URL
            // to a shell.
            if (ManualIpCheck::isDottedIpv4 (deviceIpValue.toString()))
                openWebPage ("http://" + deviceIpValue.toString());
            break;

        case MainMenu::checkForUpdates:
            openWebPage (MakerWebSite::address);
            break;

        case MainMenu::aboutUs:
            openAboutWindow();
            break;

        case MainMenu::setIpManually:
            showSetIpDialog();
            break;

        case MainMenu::rescanDevices:
            processor.rescanDevices();
            break;

        case MainMenu::identifyDevice:
            confirmIdentify();
            break;

        default:
            chooseDevice (MainMenu::deviceIndexForResult (result));
            break;
    }
}

void OrvelEditor::openWebPage (const juce::String& address) const
{
    // Hands the address to the system and returns at once; without a
    // browser nothing opens.
    juce::URL (address).launchInDefaultBrowser();
}

void OrvelEditor::openAboutWindow()
{
    // One about window per instance: choosing it again shows the open one.
    if (auto* open = processor.openWindows.findOpen<AboutUs>())
    {
        open->toFront (true);
        return;
    }

    processor.openWindows.add (
        *new AboutUs ("About Us", getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                      apvts.state[SERIAL].toString(), JucePlugin_VersionString, "Device Serial: "));
}

void OrvelEditor::chooseDevice (int index)
{
    if (!juce::isPositiveAndBelow (index, (int)deviceEntries.size()))
        return;

    const auto [ip, serial] = deviceEntries[(size_t)index];

    if (ip == deviceIpValue.toString())
        return;

    apvts.state.setProperty (SERIAL, serial, nullptr);
    processor.connectToDevice (ip);
    replacePresetPanel();
}

void OrvelEditor::showSetIpDialog()
{
    auto* dialog = new juce::AlertWindow ("Set IP Address", {}, juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("text", deviceIpValue.toString(), "Enter value", false);
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    processor.openWindows.add (*dialog);

    // The callback runs before the framework deletes the dialog.
    dialog->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [editor = juce::Component::SafePointer<OrvelEditor> (this),
             window = juce::Component::SafePointer<juce::AlertWindow> (dialog)] (int result)
            {
                if (result == 1 && editor != nullptr && window != nullptr)
                    editor->applyManualIp (window->getTextEditorContents ("text"));
            }),
        true);
}

void OrvelEditor::applyManualIp (const juce::String& typed)
{
    switch (ManualIpCheck::check (typed, deviceIpValue.toString()))
    {
        case ManualIpCheck::Verdict::connect:
            processor.connectToTypedAddress (
                typed,
                [editor = juce::Component::SafePointer<OrvelEditor> (this), typed]
                {
                    if (editor != nullptr)
                        editor->showInfo ("Set IP Address",
                                          "No device answered at " + typed + ". Nothing was changed.");
                });
            replacePresetPanel();
            break;

        case ManualIpCheck::Verdict::refuse:
            showInfo ("Invalid IP", "The entered IP address is not valid. Please try again.");
            break;

        case ManualIpCheck::Verdict::ignore:
            break;
    }
}

void OrvelEditor::confirmIdentify()
{
    // The user's OK still counts when the editor has been closed meanwhile:
    // the blink needs only the processor.
    auto* confirmation =
        new InfoWindow ("Identify Device", identifyText, "OK", "Abort",
                        [owner = juce::WeakReference<YAV::PluginProcessor> (&processor)] (bool confirmed)
                        {
                            if (auto* p = owner.get(); p != nullptr && confirmed)
                                p->startIdentify();
                        });
    processor.openWindows.add (*confirmation);
}

void OrvelEditor::showInfo (const juce::String& title, const juce::String& message)
{
    if (openNotice != nullptr)
        return;

    // The window owns itself and stays open when the editor goes.
    openNotice = new InfoWindow (title, message, "OK", {}, nullptr);
    processor.openWindows.add (*openNotice);
}
