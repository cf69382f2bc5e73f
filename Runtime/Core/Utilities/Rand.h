#pragma once
// The engine's small random-number generator (xorshift128). Value type, no
// lock: each owner uses its own instance from one thread at a time.

#include <cstdint>
#include <cstring>

class Rand
{
public:
    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = 1812433253u * x + 1u;
        z = 1812433253u * y + 1u;
        w = 1812433253u * z + 1u;
    }
    uint32_t GetSeed() const { return x; }

    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }

    // [0, 1]: 0x7FFFFF gives exactly 1.
    static float GetFloatFromInt(uint32_t v)
    {
        // The float nearest 1/8388607, by its bits.
        const uint32_t bits = 0x34000001u;
        float scale;
        std::memcpy(&scale, &bits, sizeof(scale));
        return float(v & 0x7FFFFFu) * scale;
    }
    static uint8_t GetByteFromInt(uint32_t v) { return uint8_t((v >> 15) & 0xFFu); }
    float GetFloat() { return GetFloatFromInt(Get()); }
    // [-1, 1].
    float GetSignedFloat() { return GetFloat() * 2.0f - 1.0f; }

    // min < max: min + (v mod (max - min)); min > max: min - (v mod (min -
    // max)), both in unsigned 32-bit arithmetic, so wide ranges do not
    // overflow; min == max: min, without drawing.
    int RangeInt(int min, int max)
    {
        if (min < max)
        {
            const uint32_t span = uint32_t(max) - uint32_t(min);
            return int(uint32_t(min) + Get() % span);
        }
        if (min > max)
        {
            const uint32_t span = uint32_t(min) - uint32_t(max);
            return int(uint32_t(min) - Get() % span);
        }
        return min;
    }

    uint32_t x, y, z, w;
};
