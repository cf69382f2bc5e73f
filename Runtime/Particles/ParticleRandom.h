#pragma once
// Per-particle random streams: a module derives its random values for a
// particle from the particle's seed plus an offset of its own, seeding a
// Rand with the sum and taking its first values. Pure functions; any thread.

#include "Runtime/Core/Utilities/Rand.h"

#include <cstdint>

enum ParticleRandomOffset : uint32_t
{
    kParticleRandomStartSpeed = 0x96AA4DE3u,
    kParticleRandomRotationSign = 0xFF2BB1A4u,
    kParticleRandomColorOverLifetime = 0x591BC05Cu,
    kParticleRandomColorBySpeed = 0x40EB95E4u,
    kParticleRandomForce = 0x12460F3Bu,
    kParticleRandomClampVelocity = 0x13371337u,
    kParticleRandomInheritVelocity = 0x0033E627u,
    kParticleRandomRotationOverLifetime = 0x6AED452Eu,
    kParticleRandomRotationBySpeed = 0xDEC4AEA1u,
    kParticleRandomMeshChoice = 0xBC524E5Fu,
};

// The first value of a Rand seeded with seed + offset, in closed form.
inline uint32_t GetParticleRandomValue(uint32_t seed, uint32_t offset)
{
    const uint32_t s = seed + offset;
    const uint32_t t = s ^ (s << 11);
    const uint32_t w = s * 1790253981u + 1900727103u;
    return w ^ (w >> 19) ^ t ^ (t >> 8);
}
inline float GetParticleRandomFloat(uint32_t seed, uint32_t offset)
{
    return Rand::GetFloatFromInt(GetParticleRandomValue(seed, offset));
}
inline uint8_t GetParticleRandomByte(uint32_t seed, uint32_t offset)
{
    return Rand::GetByteFromInt(GetParticleRandomValue(seed, offset));
}
// The first three float values of one stream.
inline void GetParticleRandomFloat3(uint32_t seed, uint32_t offset, float out[3])
{
    Rand r(seed + offset);
    out[0] = r.GetFloat();
    out[1] = r.GetFloat();
    out[2] = r.GetFloat();
}
// +1, or -1 when the particle's sign draw is at most the threshold.
inline float GetParticleRotationSign(uint32_t seed, float randomizeRotationDirection)
{
    return GetParticleRandomFloat(seed, kParticleRandomRotationSign) > randomizeRotationDirection ? 1.0f : -1.0f;
}
