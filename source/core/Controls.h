#pragma once

// The unit's thirteen controls by name. Plain C++ without JUCE, so that the
// picture generator, which a cross build compiles for the build machine, can
// include it too.

#include <array>
#include <cstddef>

namespace YAV
{

/** A control of the unit, numbered by its position in the unit's knob array
    (its device index). That number, in decimal, is also its host parameter's
    identifier, which projects and presets store: the numbers never change. */
enum class Control
{
    bypass = 0,
    lowBoost = 1,
    threshold = 2,
    lowFreq = 3,
    attack = 4,
    highFreq = 5,
    release = 6,
    hiBoost = 7,
    ratio = 8,
    output = 9,
    sixtyHz = 10,
    hundredTwentyHz = 11,
    routing = 12
};

constexpr int numControls = 13;

/** The unit's knob array also holds its screen and LED brightness, at 13,
    which is no control. */
constexpr int numDeviceIndices = numControls + 1;

constexpr bool isDeviceIndex (int index) noexcept
{
    return index >= 0 && index < numDeviceIndices;
}

constexpr bool isControlIndex (int index) noexcept
{
    return index >= 0 && index < numControls;
}

/** The host parameter's identifier: the device index in decimal. */
constexpr const char* parameterIdOf (Control control) noexcept
{
    constexpr std::array<const char*, numControls> ids{ "0", "1", "2", "3",  "4",  "5", "6",
                                                        "7", "8", "9", "10", "11", "12" };
    return ids[static_cast<std::size_t> (control)];
}

/** A knob's value is the unit's 8-bit knob position. */
constexpr float knobMinimum = 0.0f;
constexpr float knobMaximum = 255.0f;
constexpr float knobDefault = 0.0f;

/** The step of a knob parameter: the framework's interval for a float
    parameter made from a minimum, a maximum and a default. Values closer than
    half a step are the same knob position. */
constexpr float knobStep = 0.01f;
constexpr float halfKnobStep = knobStep * 0.5f;

} // namespace YAV
