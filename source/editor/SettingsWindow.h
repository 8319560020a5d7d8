#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A window for the settings pages, a tab per page. Every editor builds one
    and keeps it hidden, without a native window; closing it only hides it. */
class SettingsWindow : public juce::DocumentWindow
{
public:
    SettingsWindow();
    ~SettingsWindow() override;

    void closeButtonPressed() override;

private:
    std::unique_ptr<juce::TabbedComponent> tabs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
