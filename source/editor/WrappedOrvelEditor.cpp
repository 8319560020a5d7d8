#include "WrappedOrvelEditor.h"

#include "core/PluginProcessor.h"

#include <cmath>

namespace
{
const juce::String scaleFactorKey ("scaleFactor");

// The float nearest to 1 / 2465: the scale is taken in single precision.
constexpr float inverseDesignWidth = 0.00040567952f;
} // namespace

WrappedOrvelEditor::WrappedOrvelEditor (YAV::PluginProcessor& p)
    : juce::AudioProcessorEditor (p)
    , frontPanel (p, p.apvts)
    , apvts (p.apvts)
    , processor (p)
{
    addAndMakeVisible (frontPanel);

    getConstrainer()->setFixedAspectRatio ((double)designWidth / (double)designHeight);

    const auto scale = readStoredScale();
    setResizable (true, true);
    setSize ((int)(scale * designWidth), (int)(scale * designHeight));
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

void WrappedOrvelEditor::resized()
{
    const auto scale = (float)getWidth() * inverseDesignWidth;

    settings.getSettings().setValue (scaleFactorKey, (double)scale);

    frontPanel.setTransform (juce::AffineTransform::scale (scale));
    frontPanel.setBounds (0, 0, designWidth, designHeight);
}
