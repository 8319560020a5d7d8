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

    getConstrainer()->setFixedAspectRatio ((double)designWidth / (double)designHeight);
    updateSizeLimits();

    const auto scale = readStoredScale();
    setResizable (true, true);
    setSizeWithinScreen ((int)(scale * designWidth), (int)(scale * designHeight));
}

WrappedOrvelEditor::~WrappedOrvelEditor()
{
    settings.closeFiles();
}

double WrappedOrvelEditor::readStoredScale()
{
    const auto stored = settings.getSettings().getDoubleValue (scaleFactorKey, 1.0);

    if (!std::isfinite (stored) || stored < smallestStoredScale || stored > largestStoredScale)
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
    const auto minimumWidth = (int)std::ceil (smallestStoredScale * designWidth);
    const auto minimumHeight = (int)std::ceil (smallestStoredScale * designHeight);

    // The widest window of the right shape that fits the area.
    const auto maximumWidth =
        juce::jmax (minimumWidth, juce::jmin (area.getWidth(),
                                              (int)((double)area.getHeight() * designWidth / designHeight)));
    const auto maximumHeight =
        juce::jmax (minimumHeight, (int)((double)maximumWidth * designHeight / designWidth));

    getConstrainer()->setSizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
}

void WrappedOrvelEditor::parentHierarchyChanged()
{
    juce::AudioProcessorEditor::parentHierarchyChanged();

    // Now on a screen, perhaps a smaller one than guessed.
    updateSizeLimits();

    setSizeWithinScreen (getWidth(), getHeight());
}

void WrappedOrvelEditor::setSizeWithinScreen (int width, int height)
{
    // Another, larger screen may have stored a scale this one cannot show:
    // the editor then opens as large as fits.
    const auto maximumWidth = getConstrainer()->getMaximumWidth();

    if (width > maximumWidth)
    {
        width = maximumWidth;
        height = (int)((double)maximumWidth * designHeight / designWidth);
    }

    setSize (width, height);
}

void WrappedOrvelEditor::resized()
{
    const auto scale = (float)getWidth() * inverseDesignWidth;

    settings.getSettings().setValue (scaleFactorKey, (double)scale);

    orvelEditor.setTransform (juce::AffineTransform::scale (scale));
    orvelEditor.setBounds (0, 0, designWidth, designHeight);

    // The window may have been moved to another screen since: the next step
    // of a resize keeps to the screen it is on now.
    updateSizeLimits();
}
