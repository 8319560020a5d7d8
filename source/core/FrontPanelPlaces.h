#pragma once

// Where the front panel puts its controls and its other fixed children, in
// the editor's design space of 2465 x 450 units (the front plate's pixels).
// The processor builds its parameters and layout tables from the rows below,
// the editor places the meter, needle and menu button by them, and the
// picture generator draws the plate's print (knob scales, names) and the
// meter face to line up with them. Plain C++ without JUCE, like Controls.h.

#include "Controls.h"

#include <array>
#include <cstddef>

namespace YAV::FrontPanelPlaces
{
struct Rect
{
    int x, y, width, height;

    constexpr float centreX() const { return (float)x + (float)width * 0.5f; }
    constexpr float centreY() const { return (float)y + (float)height * 0.5f; }
};

struct PlacedControl
{
    Control control;
    const char* name;
    Rect bounds;

    constexpr const char* parameterId() const { return parameterIdOf (control); }
};

constexpr int designWidth = 2465;
constexpr int designHeight = 450;

// The panel draws the plate at (0, 50) squeezed to 90 % of its height.
constexpr int plateTop = 50;
constexpr float plateVerticalScale = 0.9f;

// Host order, which is also the order in which the editor adds its controls.
constexpr std::array<PlacedControl, 9> knobs{ {
    { Control::lowBoost, "Low Boost", { 363, 71, 194, 179 } },
    { Control::lowFreq, "Low Freq", { 647, 71, 194, 179 } },
    { Control::highFreq, "High Freq", { 925, 71, 194, 179 } },
    { Control::hiBoost, "Hi Boost", { 1205, 71, 194, 179 } },
    { Control::output, "Output", { 1485, 71, 194, 179 } },
    { Control::threshold, "Threshold", { 503, 251, 194, 179 } },
    { Control::attack, "Attack", { 787, 251, 194, 179 } },
    { Control::release, "Release", { 1067, 251, 194, 179 } },
    { Control::ratio, "Ratio", { 1348, 251, 194, 179 } },
} };

constexpr std::array<PlacedControl, 4> switches{ {
    { Control::bypass, "Bypass", { 215, 126, 80, 80 } },
    { Control::sixtyHz, "60 Hz", { 215, 300, 80, 80 } },
    { Control::hundredTwentyHz, "120 Hz", { 316, 300, 80, 80 } },
    { Control::routing, "Routing", { 1644, 300, 80, 80 } },
} };

constexpr Rect meterFrame{ 1746, 28, 288, 298 };
constexpr Rect meterNeedle{ 1797, 89, 188, 96 };
constexpr Rect menuButton{ 15, 8, 52, 37 };

template<std::size_t numRows>
constexpr bool hasRowFor (const std::array<PlacedControl, numRows>& rows, Control control)
{
    for (const auto& row : rows)
        if (row.control == control)
            return true;

    return false;
}

constexpr bool isSwitch (Control control)
{
    return hasRowFor (switches, control);
}

constexpr bool isKnob (Control control)
{
    return hasRowFor (knobs, control);
}

// Every control has exactly one row.
constexpr bool placesEveryControlOnce()
{
    for (int index = 0; index < numControls; ++index)
        if (isSwitch ((Control)index) == isKnob ((Control)index))
            return false;

    return knobs.size() + switches.size() == (std::size_t)numControls;
}

static_assert (placesEveryControlOnce());
} // namespace YAV::FrontPanelPlaces
