#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>

/** A knob of the front panel as the keyboard and screen readers meet it.

    Once focused (by Tab, never by a click, so that a host keeps its keys
    after the mouse touched a knob): the arrows move it by a tenth of the
    printed scale, Page Up and Page Down by a whole number, Home and End to
    the ends. A burst of keys is one gesture to the host: it begins with the
    first key and ends after a short quiet time, or when the knob loses the
    focus or goes away. Any other key is left to the host.

    Its value text is the panel's own ("6.3 (161)"), for the read-out and
    screen readers; the host's parameter keeps its own text. */
class PanelKnobSlider : public juce::Slider, private juce::Timer
{
public:
    PanelKnobSlider();
    ~PanelKnobSlider() override;

    /** How long after the last key a burst ends. */
    static constexpr int keyBurstQuietMs = 400;

    bool keyPressed (const juce::KeyPress& key) override;
    juce::String getTextFromValue (double value) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

    /** Ends a burst of keys now (the panel calls this before it lets go of
        the parameter). */
    void endKeyGesture();

    bool isInKeyGesture() const noexcept { return keyGesture != nullptr; }

    /** Where a key moves the knob from the given value, or nothing for a key
        the knob leaves alone. Steps land on the printed scale's grid. */
    static std::optional<double> targetForKey (const juce::KeyPress& key, double value, double minimum,
                                               double maximum);

private:
    void timerCallback() override;

    std::unique_ptr<juce::Slider::ScopedDragNotification> keyGesture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelKnobSlider)
};
