// Windows' locks are not counted: the realtime checks that need them run on
// Linux.

#include "LockCounter.h"

bool LockCounter::isAvailable()
{
    return false;
}
