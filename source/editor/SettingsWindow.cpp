#include "SettingsWindow.h"

#include "SettingsPageLayout.h"

SettingsWindow::SettingsWindow()
    : juce::DocumentWindow ("Settings", SettingsPageLayout::pageColour, juce::DocumentWindow::allButtons,
                            false)
    , tabs (std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop))
{
    setUsingNativeTitleBar (true);
    setResizable (true, true);
    setContentNonOwned (tabs.get(), false);
    setSize (400, 300);

    // Never put on the desktop: the window is never shown, and a native
    // window needs a window manager's atoms on X, which a host that only asks
    // whether there is an editor (on a display without a window manager, as
    // validators and CI run) may not have; Xlib would end the host.
}

SettingsWindow::~SettingsWindow()
{
    clearContentComponent();
}

void SettingsWindow::closeButtonPressed()
{
    setVisible (false);
}
