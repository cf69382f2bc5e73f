#pragma once
// Integer ranges drawn from the engine's xorshift generator. Same threading
// as Rand: one owner at a time.

#include "Runtime/Core/Utilities/Rand.h"

#include <cstdint>

// min < max: min + (v mod (max - min)); min > max: min - (v mod (min - max)),
// both in unsigned 32-bit arithmetic, so wide ranges do not overflow; min ==
// max: min, without drawing.
inline int RangeInt(Rand& rand, int min, int max)
{
    if (min < max)
    {
        const std::uint32_t span = std::uint32_t(max) - std::uint32_t(min);
        return int(std::uint32_t(min) + rand.Get() % span);
    }
    if (min > max)
    {
        const std::uint32_t span = std::uint32_t(min) - std::uint32_t(max);
        return int(std::uint32_t(min) - rand.Get() % span);
    }
    return min;
}
