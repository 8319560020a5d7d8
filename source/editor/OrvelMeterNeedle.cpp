/*
 * Maps a level to a needle angle through the scale the printed face also uses.
 */
#include "OrvelMeterNeedle.h"

#include "OrvelMeterScale.h"

namespace YAV
{
float OrvelMeterNeedle::levelToAngle (float level)
{
    return OrvelMeterScale::levelToAngle (level);
}
} // namespace YAV
