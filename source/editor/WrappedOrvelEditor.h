#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "EditorSettings.h"
#include "OrvelEditor.h"
#include "SettingsWindow.h"
#include "core/FrontPanelPlaces.h"

namespace YAV
{
class PluginProcessor;
}

/** The plug-in window: it shows the front panel, laid out in its design
    space of 2465 x 450, scaled by the window's width. The window keeps that
    aspect ratio, can be resized by the host and by its corner, and opens at
    the scale the last resized editor on the machine stored. It never grows
    beyond the screen it is on: a stored scale too large for that screen
    opens it as large as fits. */
class WrappedOrvelEditor : public juce::AudioProcessorEditor
{
public:
    explicit WrappedOrvelEditor (YAV::PluginProcessor& processor);
    ~WrappedOrvelEditor() override;

    void resized() override;
    void parentHierarchyChanged() override;

    static constexpr int designWidth = YAV::FrontPanelPlaces::designWidth;
    static constexpr int designHeight = YAV::FrontPanelPlaces::designHeight;

    /** A stored scale outside these bounds, or no number at all, opens the
        editor at the design size instead: a window too small to grab or far
        larger than any screen is worse than the default. */
    static constexpr double smallestStoredScale = 0.25;
    static constexpr double largestStoredScale = 4.0;

    /** Room left beside the editor on its screen for the frame and title bar
        of the window that holds it. */
    static inline const juce::BorderSize<int> windowFrame{ 40, 8, 8, 8 };

private:
    double readStoredScale();
    void updateSizeLimits();
    void setSizeWithinScreen (int width, int height);
    const juce::Displays::Display* findDisplay() const;

    OrvelEditor orvelEditor;
    // Kept because the design names these two; the panel alone uses them.
    juce::AudioProcessorValueTreeState& apvts;
    YAV::PluginProcessor& processor;
    SettingsWindow settingsWindow; // never shown
    EditorSettings settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrappedOrvelEditor)
};
