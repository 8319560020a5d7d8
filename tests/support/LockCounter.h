#pragma once

#include "ArmedCounter.h"

/** Counts the calls that lock, wait or yield (mutexes, condition variables,
    read-write locks, sleeps, yields) made on the calling thread while armed:
    the calls a realtime thread must never make. Where the platform's calls
    cannot be counted, isAvailable is false and the count stays 0. */
class LockCounter : public ArmedCounter<LockCounter>
{
public:
    static bool isAvailable();
};
