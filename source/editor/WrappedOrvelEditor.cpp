#include "WrappedOrvelEditor.h"

#include "core/PluginProcessor.h"

#include <cmath>

namespace
{
const juce::String scaleFactorKey ("scaleFactor");

// The float nearest to 1 / designWidth: the scale is taken in single precision.
constexpr float inverseDesignWidth = 1.0f / (float)WrappedOrvelEditor::designWidth;
} // namespace

WrappedOrvelEditor::WrappedOrvelEditor (YAV::PluginProcessor& p)
    : juce::AudioProcessorEditor (p)
    , orvelEditor (p, p.apvts)
    , apvts (p.apvts)
    , processor (p)
{
    addAndMakeVisible (orvelEditor);

    // The panel's own clicks and those on its background pictures; the
    // controls and the preset bar keep theirs.
    orvelEditor.addMouseListener (this, true);

    getConstrainer()->setFixedAspectRatio ((double)designWidth / (double)designHeight);
    updateSizeLimits();

    const auto scale = readStoredScale();
    setResizable (true, true);
    fitToScreen ((int)(scale * designWidth), (int)(scale * designHeight));
}

WrappedOrvelEditor::~WrappedOrvelEditor()
{
    orvelEditor.removeMouseListener (this);
    settings.closeFiles();
}

double WrappedOrvelEditor::readStoredScale()
{
    const auto stored = settings.getSettings().getDoubleValue (scaleFactorKey, 1.0);

    // The smallest window stores a float a hair below its width's scale.
    if (!std::isfinite (stored) || stored * designWidth < smallestWidth - 1 || stored > largestStoredScale)
        return 1.0;

    return stored;
}

const juce::Displays::Display* WrappedOrvelEditor::findDisplay() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();

    // Before the host puts the editor on screen, the main screen is the best
    // guess of where it will show.
    if (isShowing())
        return displays.getDisplayForRect (getScreenBounds());

    return displays.getPrimaryDisplay();
}

void WrappedOrvelEditor::updateSizeLimits()
{
    const auto* display = findDisplay();

    // Without a screen there is nothing to fit.
    if (display == nullptr)
        return;

    const auto area = windowFrame.subtractedFrom (display->userArea);

    // The widest window of the right shape that fits the area.
    const auto maximumWidth =
        juce::jmax (smallestWidth, juce::jmin (area.getWidth(),
                                               (int)((double)area.getHeight() * designWidth / designHeight)));
    const auto maximumHeight =
        juce::jmax (smallestHeight, (int)((double)maximumWidth * designHeight / designWidth));

    getConstrainer()->setSizeLimits (smallestWidth, smallestHeight, maximumWidth, maximumHeight);
}

void WrappedOrvelEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();

    // Now on a screen, perhaps a smaller one than guessed.
    updateSizeLimits();

    fitToScreen (getWidth(), getHeight());
}

void WrappedOrvelEditor::fitToScreen (int width, int height)
{
    const juce::ScopedValueSetter<bool> ownSize (sizingItself, true);
    setSizeWithinScreen (width, height);
}

void WrappedOrvelEditor::setSizeWithinScreen (int width, int height)
{
    // Another, larger screen may have stored a scale this one cannot show:
    // the editor then opens as large as fits.
    const auto limitedWidth = juce::jlimit (smallestWidth, getConstrainer()->getMaximumWidth(), width);

    if (limitedWidth != width)
    {
        width = limitedWidth;
        height = (int)((double)width * designHeight / designWidth);
    }

    setSize (width, height);
}

void WrappedOrvelEditor::setScaleStep (double scale)
{
    const auto width = (int)(scale * designWidth);
    setSizeWithinScreen (width, (int)(scale * designHeight));

    // The step itself rather than the width's float: the next editor opens
    // at exactly the step's size.
    if (getWidth() == width)
        settings.getSettings().setValue (scaleFactorKey, scale);
}

void WrappedOrvelEditor::mouseDown (const juce::MouseEvent& event)
{
    // Only the panel's background: a control's right-click is its own.
    if (!event.mods.isPopupMenu() || !orvelEditor.isBackground (event.originalComponent))
        return;

    showScaleMenu (event.getScreenPosition());
}

void WrappedOrvelEditor::showScaleMenu (juce::Point<int> screenPosition)
{
    // Shown at the mouse, not from the scaled panel: the framework draws it
    // at its own size.
    juce::PopupMenu menu;
    menu.addSectionHeader ("Window size");

    for (size_t i = 0; i < scaleSteps.size(); ++i)
    {
        const auto width = (int)(scaleSteps[i] * designWidth);
        menu.addItem ((int)i + 1, juce::String (juce::roundToInt (scaleSteps[i] * 100.0)) + " %",
                      width <= getConstrainer()->getMaximumWidth(), width == getWidth());
    }

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (
                            juce::Rectangle<int> (screenPosition.x, screenPosition.y, 1, 1)),
                        [editor = juce::Component::SafePointer<WrappedOrvelEditor> (this)] (int result)
                        {
                            const auto index = (size_t)result - 1;

                            if (editor != nullptr && result > 0 && index < scaleSteps.size())
                                editor->setScaleStep (scaleSteps[index]);
                        });
}

void WrappedOrvelEditor::resized()
{
    const auto scale = (float)getWidth() * inverseDesignWidth;

    if (!sizingItself)
        settings.getSettings().setValue (scaleFactorKey, (double)scale);

    orvelEditor.setTransform (juce::AffineTransform::scale (scale));
    orvelEditor.setBounds (0, 0, designWidth, designHeight);

    // The window may have been moved to another screen since: the next step
    // of a resize keeps to the screen it is on now.
    updateSizeLimits();
}
