#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** Draws each rotary knob as one frame of a film strip: square frames stacked
    from the minimum (top) to the maximum (bottom), and the pictures of image
    buttons (the panel's switches). Each frame and picture is resampled once
    per size on screen (see ScaledFrames), not at every repaint. Everything
    else is drawn as LookAndFeel_V4 draws it. */
class LookAndFeelSlider : public juce::LookAndFeel_V4
{
public:
    LookAndFeelSlider() = default;
    ~LookAndFeelSlider() override;

    /** Takes the strip and works out its frames: as many as whole squares of
        the strip's width fit in its height. An empty strip has no frames, so
        no knob is drawn. */
    void setKnobImage (const juce::Image& image);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider& slider) override;

    /** Draws the picture as LookAndFeel_V4 does, from its copy at the size
        on screen. */
    void drawImageButton (juce::Graphics& g, juce::Image* image, int imageX, int imageY, int imageW,
                          int imageH, const juce::Colour& overlayColour, float imageOpacity,
                          juce::ImageButton& button) override;

    /** The ring around a control that has the keyboard focus, drawn in the
        control's own coordinates (so at the panel's scale): round on a square
        control, a pill on a wide one, unless a corner size is given. */
    static void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> controlBounds,
                               std::optional<float> cornerSize = std::nullopt);

    static constexpr juce::uint32 focusRingColour = 0xffffb030;

    /** The strip frame that shows the value: the first at the range's minimum,
        the last only at its maximum itself; values outside the range show the
        nearer end. */
    static int frameForValue (double value, double minimum, double maximum, int numFrames);

    int getNumFrames() const noexcept { return numFrames; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }

private:
    juce::Image filmStrip;
    int numFrames = 0;
    int frameWidth = 0;
    int frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelSlider)
};
