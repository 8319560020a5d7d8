#pragma once

// Where the front panel puts its controls, in the editor's design space of
// 2465 x 450 units (the front plate's pixels). The plate's print (knob scales,
// names) and the meter face are drawn to line up with these rectangles. The
// knob and switch rows mirror the processor's layout tables; a test keeps the
// two in step.

#include <array>

namespace PanelLayout
{
struct Rect
{
    int x, y, width, height;

    constexpr float centreX() const { return (float)x + (float)width * 0.5f; }
    constexpr float centreY() const { return (float)y + (float)height * 0.5f; }
};

struct Control
{
    const char* parameterId;
    const char* name;
    Rect bounds;
};

constexpr int designWidth = 2465;
constexpr int designHeight = 450;

// The panel draws the plate at (0, 50) squeezed to 90 % of its height.
constexpr float plateTop = 50.0f;
constexpr float plateVerticalScale = 0.9f;

constexpr std::array<Control, 9> knobs{ {
    { "1", "Low Boost", { 363, 71, 194, 179 } },
    { "3", "Low Freq", { 647, 71, 194, 179 } },
    { "5", "High Freq", { 925, 71, 194, 179 } },
    { "7", "Hi Boost", { 1205, 71, 194, 179 } },
    { "9", "Output", { 1485, 71, 194, 179 } },
    { "2", "Threshold", { 503, 251, 194, 179 } },
    { "4", "Attack", { 787, 251, 194, 179 } },
    { "6", "Release", { 1067, 251, 194, 179 } },
    { "8", "Ratio", { 1348, 251, 194, 179 } },
} };

constexpr std::array<Control, 4> switches{ {
    { "0", "Bypass", { 215, 126, 80, 80 } },
    { "10", "60 Hz", { 215, 300, 80, 80 } },
    { "11", "120 Hz", { 316, 300, 80, 80 } },
    { "12", "Routing", { 1644, 300, 80, 80 } },
} };

// Each knob widget shows its override lamp in its bottom-right corner, 2
// units in from both edges; the plate prints a socket there.
constexpr int lampSize = 10;
constexpr int lampInset = 2;

constexpr Rect lampOf (const Control& knob)
{
    return { knob.bounds.x + knob.bounds.width - lampSize - lampInset,
             knob.bounds.y + knob.bounds.height - lampSize - lampInset, lampSize, lampSize };
}

// The knob scale's outer radius and the name printed on it: the upper row
// carries its names above the knobs, the lower row below them, so that no
// name sits between the rows where the upper knobs' lamps are.
constexpr float knobScaleRadius = 84.0f;
constexpr float knobNameOffset = knobScaleRadius + 13.0f;
constexpr float knobNameWidth = 140.0f;
constexpr float knobNameHeight = 20.0f;

constexpr bool hasNameBelow (const Control& knob)
{
    return knob.bounds.y > designHeight / 2;
}

/** Where a knob's name is printed: the box its text is centred in. */
constexpr Rect nameBoxOf (const Control& knob)
{
    const float centreY = knob.bounds.centreY() + (hasNameBelow (knob) ? knobNameOffset : -knobNameOffset);
    return { (int)(knob.bounds.centreX() - knobNameWidth * 0.5f), (int)(centreY - knobNameHeight * 0.5f),
             (int)knobNameWidth, (int)knobNameHeight };
}

constexpr Rect meterFrame{ 1746, 28, 288, 298 };
constexpr Rect meterNeedle{ 1797, 89, 188, 96 };
constexpr Rect menuButton{ 15, 8, 52, 37 };

// The needle component's geometry: pivot at (0.5 w, 1.3 h), length 1.13 h.
constexpr float needlePivotX = (float)meterNeedle.x + 0.5f * (float)meterNeedle.width;
constexpr float needlePivotY = (float)meterNeedle.y + 1.3f * (float)meterNeedle.height;
constexpr float needleLength = 1.13f * (float)meterNeedle.height;

// A knob turns through 300 degrees, from 150 degrees left of straight up to
// 150 degrees right of it.
constexpr float knobSweepDegrees = 300.0f;

// Picture sizes, in pixels.
constexpr int knobFrameSize = 250;
constexpr int knobFrameCount = 180;
constexpr int switchCapSize = 236;
constexpr int meterFrameSize = 709;
constexpr int menuButtonSize = 52;
constexpr int logoWidth = 1200;
constexpr int logoHeight = 300;
} // namespace PanelLayout
