#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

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
    the scale the last editor that the user resized stored. It never grows
    beyond the screen it is on, nor shrinks below the size at which its
    texts stay readable: a stored scale too large for that screen opens it as
    large as fits, without storing that smaller scale for the others.

    A right-click on the panel's background offers the usual scale steps. */
class WrappedOrvelEditor : public juce::AudioProcessorEditor
{
public:
    explicit WrappedOrvelEditor (YAV::PluginProcessor& processor);
    ~WrappedOrvelEditor() override;

    void resized() override;
    void parentHierarchyChanged() override;
    void mouseDown (const juce::MouseEvent& event) override;

    static constexpr int designWidth = YAV::FrontPanelPlaces::designWidth;
    static constexpr int designHeight = YAV::FrontPanelPlaces::designHeight;

    /** The smallest window: half the design size, where the panel's smallest
        text still stands about ten pixels high. */
    static constexpr double smallestScale = 0.5;
    static constexpr int smallestWidth = (int)(smallestScale * designWidth);
    static constexpr int smallestHeight = (int)(smallestScale * designHeight);

    /** A stored scale above this, below what the smallest window stores, or
        no number at all, opens the editor at the design size instead. */
    static constexpr double largestStoredScale = 4.0;

    /** The sizes the background's menu offers. */
    static constexpr std::array<double, 6> scaleSteps{ 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 };

    /** Resizes the editor to a step of the menu (as large as fits when the
        screen is smaller) and stores it, as a resize by hand would. */
    void setScaleStep (double scale);

    /** Opens the menu of scale steps at the given point on the screen. */
    void showScaleMenu (juce::Point<int> screenPosition);

    /** Room left beside the editor on its screen for the frame and title bar
        of the window that holds it. */
    static inline const juce::BorderSize<int> windowFrame{ 40, 8, 8, 8 };

private:
    double readStoredScale();
    void updateSizeLimits();
    void setSizeWithinScreen (int width, int height);
    void fitToScreen (int width, int height);
    const juce::Displays::Display* findDisplay() const;

    OrvelEditor orvelEditor;
    // Kept because the design names these two; the panel alone uses them.
    juce::AudioProcessorValueTreeState& apvts;
    YAV::PluginProcessor& processor;
    SettingsWindow settingsWindow; // never shown
    EditorSettings settings;

    // Set while the editor sizes itself (to the stored scale, to its screen):
    // only the user's sizes are stored for the next editor.
    bool sizingItself = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WrappedOrvelEditor)
};
