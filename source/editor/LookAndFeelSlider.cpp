/*
 * Draws film-strip knobs and scaled image-button pictures, each with a ring when the control
 * itself has keyboard focus. setKnobImage must come first: it fixes the frame count and size that
 * drawRotarySlider uses, with frameForValue choosing the frame for the slider's value.
 */
#include "LookAndFeelSlider.h"

#include "ScaledFrames.h"

LookAndFeelSlider::~LookAndFeelSlider() = default;

void LookAndFeelSlider::setKnobImage (const juce::Image& image)
{
    filmStrip = image;

    if (!filmStrip.isValid())
    {
        numFrames = 0;
        return;
    }

    // A 64 px wide, 6450 px tall strip gives 100 frames of 64 px; a strip wider than tall gives 0,
    // and drawing then skips the knob.
    numFrames = filmStrip.getHeight() / filmStrip.getWidth();

    if (numFrames > 0)
    {
        frameHeight = filmStrip.getHeight() / numFrames;
        frameWidth = filmStrip.getWidth();
    }
}

int LookAndFeelSlider::frameForValue (double value, double minimum, double maximum, int frames)
{
    if (frames <= 0)
        return 0;

    const auto v = (float)value;
    const auto lo = (float)minimum;
    const auto hi = (float)maximum;

    // Also catches an empty or inverted range and a NaN bound.
    if (!(hi > lo))
        return 0;

    // Single precision and truncation, so the last frame belongs to the
    // maximum alone.
    const auto frame = (v - lo) / (hi - lo) * (float)(frames - 1);

    // With 100 frames over 0 to 10, 9.99 gives 98.9, drawn as frame 98, and only 10 reaches 99;
    // values below the minimum and NaN fall here to frame 0, and 12 is clamped to 99.
    if (!(frame > 0.0f))
        return 0;

    return (int)juce::jmin (frame, (float)(frames - 1));
}

void LookAndFeelSlider::drawRotarySlider (juce::Graphics& g, int, int, int width, int height, float, float,
                                          float, juce::Slider& slider)
{
    if (!filmStrip.isValid() || numFrames <= 0)
        return;

    const auto frame = frameForValue (slider.getValue(), slider.getMinimum(), slider.getMaximum(), numFrames);
    ScaledFrames::draw (g, filmStrip, { 0, frame * frameHeight, frameWidth, frameHeight }, { width, height });

    if (slider.hasKeyboardFocus (false))
    {
        // The square of the shorter side, centred, makes the default ring a circle even on a wide
        // slider.
        const auto side = (float)juce::jmin (width, height);
        drawFocusRing (
            g,
            juce::Rectangle<float> (side, side).withCentre (slider.getLocalBounds().toFloat().getCentre()));
    }
}

void LookAndFeelSlider::drawFocusRing (juce::Graphics& g, juce::Rectangle<float> controlBounds,
                                       std::optional<float> cornerSize)
{
    constexpr float thickness = 3.0f;
    // Halving the thickness keeps the stroke inside the bounds; the default corner of half the
    // shorter side rounds the ends fully.
    const auto ring = controlBounds.reduced (thickness * 0.5f);
    g.setColour (juce::Colour (focusRingColour));
    g.drawRoundedRectangle (ring, cornerSize.value_or (juce::jmin (ring.getWidth(), ring.getHeight()) * 0.5f),
                            thickness);
}

void LookAndFeelSlider::drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY,
                                         int imageW, int imageH, const juce::Colour& overlayColour,
                                         float imageOpacity, juce::ImageButton& button)
{
    // An overlay tints the picture's shape: the framework draws that.
    if (image == nullptr || !overlayColour.isTransparent())
    {
        juce::LookAndFeel_V4::drawImageButton (g, image, imageX, imageY, imageW, imageH, overlayColour,
                                               imageOpacity, button);
    }
    else
    {
        // As the framework draws the picture alone, faded while disabled.
        g.setOpacity (button.isEnabled() ? imageOpacity : imageOpacity * 0.3f);
        ScaledFrames::draw (g, *image, image->getBounds(), { imageX, imageY, imageW, imageH });
    }

    if (button.hasKeyboardFocus (false))
    {
        g.setOpacity (1.0f);
        drawFocusRing (g, button.getLocalBounds().toFloat());
    }
}
