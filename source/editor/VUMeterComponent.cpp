#include "VUMeterComponent.h"

VUMeterComponent::VUMeterComponent()
{
    setBufferedToImage (true);
}

void VUMeterComponent::setImage (const juce::Image& newImage)
{
    image = newImage;
    repaint();
}

void VUMeterComponent::paint (juce::Graphics& g)
{
    if (!image.isValid())
        return;

    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
