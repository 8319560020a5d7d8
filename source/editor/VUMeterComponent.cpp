/*
 * Keeps one picture and repaints it stretched over the whole component.
 */
#include "VUMeterComponent.h"

#include "StretchedPicture.h"

void VUMeterComponent::setImage (const juce::Image& newImage)
{
    image = newImage;
    repaint();
}

void VUMeterComponent::paint (juce::Graphics& g)
{
    StretchedPicture::draw (g, image, getLocalBounds());
}
