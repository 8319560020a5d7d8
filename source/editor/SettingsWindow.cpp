#include "SettingsWindow.h"

#include "SettingsPageLayout.h"

SettingsWindow::SettingsWindow()
    : juce::DocumentWindow ("Settings", SettingsPageLayout::pageColour, juce::DocumentWindow::allButtons,
                            true)
    , tabs (std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop))
{
    setUsingNativeTitleBar (true);
    setResizable (true, true);
    setContentNonOwned (tabs.get(), false);
    setSize (400, 300);
}

SettingsWindow::~SettingsWindow()
{
    clearContentComponent();
}

void SettingsWindow::closeButtonPressed()
{
    setVisible (false);
}
