#pragma once

#include "ImageManager.h"

/** The Orvel panel's pictures: its front plate and its one meter frame, on top
    of the knob and switch pictures every panel shares. */
class OrvelImageManager : public ImageManager
{
public:
    OrvelImageManager();
    ~OrvelImageManager() override;

    juce::Image* getBackgroundImage() override;

    /** The meter frame, whatever the index: the Orvel has a single meter picture. */
    juce::Image* getMeterImage (int index) override;

    juce::Image* getMaskImage() override;
    int getNumMeterImages() override;

private:
    std::unique_ptr<juce::Image> backgroundImage;
    juce::OwnedArray<juce::Image> meterImages;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelImageManager)
};
