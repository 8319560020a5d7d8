#pragma once

#include <algorithm>

namespace YAV
{
/** The Orvel meter's scale: where the needle stands for a compression level
    from 0 to 255. The printed meter face and the needle both use it, so the
    needle always lands on the face's marks. */
namespace OrvelMeterScale
{
/** Needle angle in radians for the level (0 points straight up, positive
    turns clockwise). Anything that is not a level of at least 0, NaN
    included, rests the needle at its left stop; levels above 255 pin it to the
    right stop. */
inline float levelToAngle (float level) noexcept
{
    constexpr float restOffset = 0.662876f;

    if (!(level >= 0.0f))
        return -restOffset;

    // The level on the face's printed range of 0 to 20.
    const float s = std::min (level, 255.0f) * 0.078431375f;

    // The face is not linear: each break point belongs to the segment below it.
    float angle;

    if (s > 12.63f)
        angle = (s - 12.63f) * 0.06521895f + 1.0901327f;
    else if (s > 7.92f)
        angle = (s - 7.92f) * 0.05669541f + 0.8230973f;
    else if (s > 4.95f)
        angle = (s - 4.95f) * 0.08462202f + 0.5717699f;
    else if (s > 2.59f)
        angle = (s - 2.59f) * 0.11048821f + 0.3110177f;
    else
        angle = s * 0.120084055f;

    return angle - restOffset;
}

/** The level (0 to 255) for a position on the face's printed range of 0 to 20. */
inline float levelForScaleValue (float scaleValue) noexcept
{
    return scaleValue * 255.0f / 20.0f;
}
} // namespace OrvelMeterScale
} // namespace YAV
