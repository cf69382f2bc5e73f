#pragma once
// The free form of Rand::RangeInt, for callers that hold the generator by
// reference. Same threading as Rand: one owner at a time.

#include "Runtime/Core/Utilities/Rand.h"

inline int RangeInt(Rand& rand, int min, int max)
{
    return rand.RangeInt(min, max);
}
