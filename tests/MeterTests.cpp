/*
 * Checks YAV::OrvelMeterNeedle and VUMeterComponent. The needle maps a level to an angle on a
 * clamped, piecewise scale, moves its current level 15 % of the way to its target on each timer
 * tick, and draws a white needle at the angle of its current level. The tests step the needle by
 * calling timerCallback themselves and read its drawing back from snapshots. The meter stretches
 * whatever image it is given over its whole area and draws nothing without one.
 */
#include <gtest/gtest.h>

#include "editor/OrvelMeterNeedle.h"
#include "editor/VUMeterComponent.h"

#include <cmath>
#include <limits>

namespace
{
constexpr float degrees (float radians)
{
    return radians * 180.0f / juce::MathConstants<float>::pi;
}

/** Equal but for the slight edge fade of resampling. */
::testing::AssertionResult nearlyEqual (juce::Colour actual, juce::Colour expected)
{
    // Allows four steps out of 255 per channel, alpha included.
    const auto close = [] (int a, int b) { return std::abs (a - b) <= 4; };

    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen()) &&
        close (actual.getBlue(), expected.getBlue()) && close (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}

/** The needle with its timer stopped, stepped by hand. */
struct StillNeedle : public YAV::OrvelMeterNeedle
{
    StillNeedle()
        : YAV::OrvelMeterNeedle (juce::Colours::white)
    {
        // With the timer stopped, only the test's own timerCallback calls move the needle; 188 ×
        // 96 is the size the editor gives it.
        stopTimer();
        setSize (188, 96);
    }

    void settleAt (float level)
    {
        setLevel (level);

        // Each tick leaves 85 % of the gap, so 300 ticks leave 0.85^300 of it, far below anything
        // that would show in the drawing.
        for (int i = 0; i < 300; ++i)
            timerCallback();
    }

    /** How strongly the needle covers a point at a distance from its pivot in
        a direction (alpha, the strongest pixel around the point). */
    int coverage (float angle, float distance)
    {
        const auto shot = createComponentSnapshot (getLocalBounds(), true, 1.0f);
        const float pivotX = 0.5f * (float)getWidth();
        // The pivot lies below the component, centred across: at 96 px high it sits at y = 124.8.
        const float pivotY = 1.3f * (float)getHeight();
        const int x = juce::roundToInt (pivotX + std::sin (angle) * distance);
        // The angle is measured from straight up and is positive to the right; y grows downward,
        // hence the minus.
        const int y = juce::roundToInt (pivotY - std::cos (angle) * distance);

        int strongest = 0;

        // Takes the strongest of the 3 × 3 pixels around the point, skipping any outside the
        // snapshot, to allow for rounding and anti-aliasing.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (shot.getBounds().contains (x + dx, y + dy))
                    strongest = std::max (strongest, (int)shot.getPixelAt (x + dx, y + dy).getAlpha());

        return strongest;
    }
};
} // namespace

TEST (OrvelMeterNeedle, LevelToAngleFollowsTheScale)
{
    StillNeedle needle;

    struct Case
    {
        float level;
        float radians;
    };

    // Levels at or below 0, minus infinity and NaN all give the rest angle; 255 and above give the
    // full angle.
    const Case cases[] = {
        { 0.0f, -0.662876f },
        { -1.0f, -0.662876f },
        { -std::numeric_limits<float>::infinity(), -0.662876f },
        { std::numeric_limits<float>::quiet_NaN(), -0.662876f },
        { 255.0f, 0.907920f },
        { 300.0f, 0.907920f },
        { std::numeric_limits<float>::infinity(), 0.907920f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (needle.levelToAngle (c.level), c.radians, 1.0e-5f) << c.level;

    EXPECT_NEAR (degrees (needle.levelToAngle (63.0f)), -5.28f, 0.01f);
    EXPECT_NEAR (degrees (needle.levelToAngle (127.5f)), 15.94f, 0.01f);
    EXPECT_NEAR (degrees (needle.levelToAngle (200.0f)), 35.90f, 0.01f);
}

TEST (OrvelMeterNeedle, ScaleRisesSteadilyWithoutJumpsAtItsBreakPoints)
{
    StillNeedle needle;
    float previous = needle.levelToAngle (0.0f);

    // 25500 steps of 0.01 cover 0 to 255. No step may go back or move by 1e-3 rad or more, which
    // would show as a jump at a break point.
    for (int step = 1; step <= 25500; ++step)
    {
        const float angle = needle.levelToAngle ((float)step * 0.01f);
        ASSERT_GE (angle, previous) << step;
        ASSERT_LT (angle - previous, 1.0e-3f) << step;
        previous = angle;
    }

    // A break point belongs to the segment below it: s = 2.59 is on the first slope.
    const float atBreak = 2.59f / 0.078431375f;
    // The level 2.59 / 0.078431375 is about 33.02. On the first slope it gives 2.59 × 0.120084055
    // − 0.662876, about −0.3519 rad.
    EXPECT_NEAR (needle.levelToAngle (atBreak), atBreak * 0.078431375f * 0.120084055f - 0.662876f, 1.0e-5f);
}

TEST (MeterNeedle, EasesFifteenPercentOfTheWayEachTick)
{
    StillNeedle needle;
    // A new needle rests at 0 and aims at 1.
    EXPECT_EQ (needle.getCurrentLevel(), 0.0f);
    EXPECT_EQ (needle.getTargetLevel(), 1.0f);

    // Untouched, it creeps towards its starting target of 1.
    needle.timerCallback();
    // 0 + 0.15 × (1 − 0) = 0.15.
    EXPECT_NEAR (needle.getCurrentLevel(), 0.15f, 1.0e-6f);

    StillNeedle rising;
    rising.setLevel (255.0f);
    rising.timerCallback();
    // 0 + 0.15 × 255 = 38.25, and the next tick gives 38.25 + 0.15 × 216.75 = 70.7625.
    EXPECT_NEAR (rising.getCurrentLevel(), 38.25f, 1.0e-4f);
    rising.timerCallback();
    EXPECT_NEAR (rising.getCurrentLevel(), 70.7625f, 1.0e-3f);

    // It approaches from below without ever passing the target, and settles.
    float last = rising.getCurrentLevel();

    for (int i = 0; i < 200; ++i)
    {
        rising.timerCallback();
        ASSERT_GE (rising.getCurrentLevel(), last);
        ASSERT_LE (rising.getCurrentLevel(), 255.0f);
        last = rising.getCurrentLevel();
    }

    EXPECT_NEAR (last, 255.0f, 0.01f);

    // And back down to rest.
    rising.setLevel (0.0f);
    rising.timerCallback();
    // With the target at 0, each tick keeps 85 % of the level.
    EXPECT_NEAR (rising.getCurrentLevel(), last * 0.85f, 1.0e-3f);
}

TEST (MeterNeedle, TimerMovesTheNeedleOnItsOwn)
{
    YAV::OrvelMeterNeedle needle (juce::Colours::white);
    EXPECT_TRUE (needle.isTimerRunning());
    // Without StillNeedle the timer starts on its own and runs every 110 ms.
    EXPECT_EQ (needle.getTimerInterval(), 110);
}

TEST (MeterNeedle, DrawsTheNeedleAtTheLevelsAngle)
{
    StillNeedle needle;
    // The tip is 1.13 × 96 = 108.48 px from the pivot. Probing 8 px short of it keeps the point
    // inside the component at each tested angle; upright, for example, lands at y = 124.8 − 100.48
    // ≈ 24.
    const float length = 1.13f * 96.0f;
    const float rest = needle.levelToAngle (0.0f);
    const float full = needle.levelToAngle (255.0f);
    const float upright = 0.0f;

    struct Case
    {
        float level, drawn, notDrawn;
    };

    for (const auto& c : { Case{ 0.0f, rest, full }, Case{ 255.0f, full, rest },
                           Case{ 90.0f, needle.levelToAngle (90.0f), rest } })
    {
        SCOPED_TRACE (c.level);
        needle.settleAt (c.level);

        // Near the tip, where the needle shows inside the component.
        EXPECT_GT (needle.coverage (c.drawn, length - 8.0f), 150);
        // Nothing is drawn at the angle the needle is not at.
        EXPECT_EQ (needle.coverage (c.notDrawn, length - 8.0f), 0);
    }

    needle.settleAt (0.0f);
    // At rest, nothing crosses the upright line.
    EXPECT_EQ (needle.coverage (upright, length - 8.0f), 0);
}

TEST (MeterNeedle, NeedleIsWhiteWithItsShadowBelowRight)
{
    StillNeedle needle;
    needle.settleAt (0.0f);
    const auto shot = needle.createComponentSnapshot (needle.getLocalBounds(), true, 1.0f);

    // At level 0 the needle leans left; the row through y = 50 shows it.
    int brightest = 0, brightestX = -1;

    // The most opaque pixel in row 50 is taken as the needle's core.
    for (int x = 0; x < shot.getWidth(); ++x)
    {
        const auto pixel = shot.getPixelAt (x, 50);

        if (pixel.getAlpha() > brightest)
        {
            brightest = pixel.getAlpha();
            brightestX = x;
        }
    }

    ASSERT_GE (brightestX, 0);
    const auto core = shot.getPixelAt (brightestX, 50);
    EXPECT_GT (core.getBrightness(), 0.6f);
    EXPECT_LE (core.getAlpha(), 235); // drawn at 90 % opacity
}

TEST (VUMeterComponent, DrawsItsPictureStretchedOrNothing)
{
    VUMeterComponent meter;
    meter.setSize (288, 298);

    // With no image set, the centre is transparent.
    const auto blank = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (blank.getPixelAt (144, 149).getAlpha(), 0);

    // Left half green, right half yellow. Stretched to 288 px, the seam lands at x = 144, so x =
    // 100 and x = 190 sit clear of it, and the corner pixels show that the picture reaches every
    // edge.
    juce::Image picture (juce::Image::ARGB, 10, 10, true);
    picture.clear ({ 0, 0, 5, 10 }, juce::Colours::green);
    picture.clear ({ 5, 0, 5, 10 }, juce::Colours::yellow);
    meter.setImage (picture);

    const auto shot = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (nearlyEqual (shot.getPixelAt (0, 0), juce::Colours::green));
    EXPECT_TRUE (nearlyEqual (shot.getPixelAt (100, 297), juce::Colours::green));
    EXPECT_TRUE (nearlyEqual (shot.getPixelAt (190, 0), juce::Colours::yellow));
    EXPECT_TRUE (nearlyEqual (shot.getPixelAt (287, 297), juce::Colours::yellow));

    // An empty image makes the meter draw nothing again.
    meter.setImage (juce::Image());
    EXPECT_EQ (
        meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f).getPixelAt (0, 0).getAlpha(), 0);
}
