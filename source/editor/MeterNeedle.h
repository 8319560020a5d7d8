#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <limits>

namespace YAV
{
/** A meter needle that eases towards its target level: every 110 ms it
    covers 15 % of the remaining distance. The pivot lies below the component,
    so only the upper part of the needle shows in it; where the needle points
    for a level is the subclass's scale.

    Each tick repaints only the strip the needle leaves and the one it moves
    into, and nothing once it has come to rest: everything below it (the
    meter's frame, the plate) is drawn again wherever it repaints. */
class MeterNeedle : public juce::Component, public juce::Timer
{
public:
    explicit MeterNeedle (juce::Colour needleColour);
    ~MeterNeedle() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** Needle angle in radians for a level: 0 points straight up, positive
        angles turn clockwise. */
    virtual float levelToAngle (float level) = 0;

    /** The level to move towards. May be called on any thread: the timer
        picks it up on the message thread. */
    void setLevel (float newLevel) noexcept;

    float getCurrentLevel() const noexcept { return currentLevel; }
    float getTargetLevel() const noexcept { return targetLevel.load(); }

private:
    struct Line
    {
        juce::Point<float> pivot, tip;
    };

    Line lineFor (float angle) const noexcept;
    juce::Rectangle<int> areaCoveredBy (float angle) const noexcept;

    juce::Colour colour;
    float currentLevel = 0.0f;
    std::atomic<float> targetLevel{ 1.0f };
    float smoothing = 0.15f;
    float strokeThickness = 1.5f;

    /** Where the needle was last asked to be drawn; not a number until the
        first tick. */
    float drawnAngle = std::numeric_limits<float>::quiet_NaN();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterNeedle)
};
} // namespace YAV
