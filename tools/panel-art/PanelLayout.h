#pragma once

// The picture generator's view of the front panel: the shared places of the
// controls, meter and menu button, plus what only the pictures need (lamp
// sockets, printed names, picture sizes).

#include "core/FrontPanelPlaces.h"

namespace PanelLayout
{
using YAV::FrontPanelPlaces::designHeight;
using YAV::FrontPanelPlaces::designWidth;
using YAV::FrontPanelPlaces::knobs;
using YAV::FrontPanelPlaces::menuButton;
using YAV::FrontPanelPlaces::meterFrame;
using YAV::FrontPanelPlaces::meterNeedle;
using YAV::FrontPanelPlaces::PlacedControl;
using YAV::FrontPanelPlaces::plateTop;
using YAV::FrontPanelPlaces::plateVerticalScale;
using YAV::FrontPanelPlaces::Rect;
using YAV::FrontPanelPlaces::switches;

// Each knob widget shows its override lamp in its bottom-right corner, 2
// units in from both edges; the plate prints a socket there.
constexpr int lampSize = 10;
constexpr int lampInset = 2;

constexpr Rect lampOf (const PlacedControl& knob)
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

constexpr bool hasNameBelow (const PlacedControl& knob)
{
    return knob.bounds.y > designHeight / 2;
}

/** Where a knob's name is printed: the box its text is centred in. */
constexpr Rect nameBoxOf (const PlacedControl& knob)
{
    const float centreY = knob.bounds.centreY() + (hasNameBelow (knob) ? knobNameOffset : -knobNameOffset);
    return { (int)(knob.bounds.centreX() - knobNameWidth * 0.5f), (int)(centreY - knobNameHeight * 0.5f),
             (int)knobNameWidth, (int)knobNameHeight };
}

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
