#pragma once

#include "ArmedCounter.h"

/** Counts heap allocations made on the calling thread while armed. The
    counting operator new lives in AllocationCounter.cpp and replaces the
    global one for the whole program that links it. */
class AllocationCounter : public ArmedCounter<AllocationCounter>
{
};
