#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** Loads the pictures every front panel draws from, out of the embedded
    resources. The pixels live in the framework's image cache, so every panel
    in the process shares one decoded copy; a picture that fails to decode is
    an empty image, which the widgets draw as nothing.

    The knob film strip and the two switch caps are the same on every panel
    and are reached directly through the members; the front plate and the
    meter pictures belong to the concrete panel's subclass. */
class ImageManager
{
public:
    ImageManager();
    virtual ~ImageManager();

    virtual juce::Image* getBackgroundImage() = 0;

    /** A meter picture, or nullptr when there is none. */
    virtual juce::Image* getMeterImage (int index) = 0;

    /** A mask for the meter, or nullptr when the panel uses none. */
    virtual juce::Image* getMaskImage() = 0;

    virtual int getNumMeterImages() = 0;

    std::unique_ptr<juce::Image> knobFilmStrip;
    std::unique_ptr<juce::Image> switchOffImage;
    std::unique_ptr<juce::Image> switchOnImage;

protected:
    /** The embedded PNG picture from the framework's image cache (loaded on
        the first request in the process; a frame-by-frame film strip decodes
        each frame when it is first drawn), or an empty image when the data is
        not a whole, undamaged PNG. */
    static std::unique_ptr<juce::Image> loadImage (const void* data, int numBytes);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageManager)
};
