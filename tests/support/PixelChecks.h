#pragma once

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace TestSupport
{
/** Equal colours but for the slight fade that resampling leaves at an
    image's edges. */
inline ::testing::AssertionResult nearlyEqual (juce::Colour actual, juce::Colour expected)
{
    const auto close = [] (int a, int b) { return std::abs (a - b) <= 4; };

    if (close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen()) &&
        close (actual.getBlue(), expected.getBlue()) && close (actual.getAlpha(), expected.getAlpha()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure()
           << actual.toDisplayString (true) << " is not " << expected.toDisplayString (true);
}
} // namespace TestSupport
