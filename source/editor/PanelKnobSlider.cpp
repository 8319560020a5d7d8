/*
 * Turns navigation keys into knob moves on the printed scale's grid, and wraps each burst of keys
 * in one drag notification so the host sees a single gesture. Every key restarts a timer, and the
 * burst ends when that timer fires, when the knob loses focus, or when it is destroyed, all
 * through endKeyGesture.
 */
#include "PanelKnobSlider.h"

#include "PanelValueText.h"

#include <cmath>

namespace
{
/** The next point of a grid of the given spacing from value, upwards or
    downwards; a value on the grid moves a whole step. */
double nextOnGrid (double value, double spacing, bool up)
{
    // A value a hair off the grid (float parameters) counts as on it.
    constexpr double tolerance = 1.0e-4;
    // With printedStep 2.55, a value of 161 is 63.14 steps, so up lands on 64 × 2.55 = 163.2 and
    // down on 63 × 2.55 = 160.65. From 163.2, whose step count may come out a hair under 64, the
    // tolerance still makes up reach 165.75.
    const auto steps = value / spacing;

    return up ? (std::floor (steps + tolerance) + 1.0) * spacing
              : (std::ceil (steps - tolerance) - 1.0) * spacing;
}
} // namespace

PanelKnobSlider::PanelKnobSlider()
{
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

PanelKnobSlider::~PanelKnobSlider()
{
    // A burst still open is closed here, before the slider goes away.
    endKeyGesture();
}

std::optional<double> PanelKnobSlider::targetForKey (const juce::KeyPress& key, double value, double minimum,
                                                     double maximum)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return std::nullopt;

    const auto code = key.getKeyCode();
    std::optional<double> target;

    if (code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey)
        target = nextOnGrid (value, PanelValueText::printedStep, true);
    else if (code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey)
        target = nextOnGrid (value, PanelValueText::printedStep, false);
    else if (code == juce::KeyPress::pageUpKey)
        target = nextOnGrid (value, PanelValueText::majorMark, true);
    else if (code == juce::KeyPress::pageDownKey)
        target = nextOnGrid (value, PanelValueText::majorMark, false);
    else if (code == juce::KeyPress::homeKey)
        target = minimum;
    else if (code == juce::KeyPress::endKey)
        target = maximum;

    // Every target, Home and End included, is clamped, so a step past either end stops on it.
    if (target)
        return juce::jlimit (minimum, maximum, *target);

    return std::nullopt;
}

bool PanelKnobSlider::keyPressed (const juce::KeyPress& key)
{
    const auto target = targetForKey (key, getValue(), getMinimum(), getMaximum());

    if (!target || !isEnabled())
        return false;

    // Only the first key of a burst makes the notification; later keys just move the value and
    // restart the timer.
    if (keyGesture == nullptr)
        keyGesture = std::make_unique<juce::Slider::ScopedDragNotification> (*this);

    setValue (*target, juce::sendNotificationSync);
    startTimer (keyBurstQuietMs);
    return true;
}

juce::String PanelKnobSlider::getTextFromValue (double value)
{
    return PanelValueText::forKnob (value);
}

void PanelKnobSlider::focusGained (FocusChangeType)
{
    repaint();
}

void PanelKnobSlider::focusLost (FocusChangeType)
{
    endKeyGesture();
    repaint();
}

void PanelKnobSlider::endKeyGesture()
{
    stopTimer();
    keyGesture.reset();
}

void PanelKnobSlider::timerCallback()
{
    endKeyGesture();
}
