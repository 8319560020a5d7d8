#pragma once

#include "MeterNeedle.h"

namespace YAV
{
/** The needle of the Orvel's compression meter: a 90° sweep from about -38°
    at level 0 to +52° at level 255, along the meter face's printed scale. */
class OrvelMeterNeedle : public MeterNeedle
{
public:
    using MeterNeedle::MeterNeedle;

    float levelToAngle (float level) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelMeterNeedle)
};
} // namespace YAV
