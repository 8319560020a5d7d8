/*
 * Arms a per-thread counter while an instance lives; noteLockCall bumps it only on a thread where
 * one is armed.
 */
#include "LockCounter.h"

thread_local long* LockCounter::armedCounter = nullptr;

LockCounter::LockCounter()
{
    armedCounter = &count;
}
LockCounter::~LockCounter()
{
    armedCounter = nullptr;
}

long LockCounter::getCount() const
{
    return count;
}

void LockCounter::noteLockCall()
{
    if (armedCounter != nullptr)
        ++*armedCounter;
}
