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

    // Only now: on Linux, changing the title bar or the resizing of a window
    // that is on the desktop brings it to the front, and so onto the screen.
    addToDesktop();
}

SettingsWindow::~SettingsWindow()
{
    clearContentComponent();
}

void SettingsWindow::closeButtonPressed()
{
    setVisible (false);
}
