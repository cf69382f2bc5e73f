#pragma once
// Small builders shared by the particle tests.

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Utilities/Rand.h"

#include <gtest/gtest.h>

#include <cstring>
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace ParticleTesting
{
// count particles, all columns set to plain values, seeds 100 + i.
inline void FillParticles(ParticleArrays& p, size_t count)
{
    p.Resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        p.position[i] = Vector3f(float(i), 0.0f, 0.0f);
        p.velocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        p.animatedVelocity[i] = Vector3f(0.0f, 0.0f, 0.0f);
        p.rotationZ[i] = 0.0f;
        p.size[i] = 1.0f;
        p.color[i] = ColorRGBA32(0xFFFFFFFFu);
        p.seed[i] = uint32_t(100 + i);
        p.agePercent[i] = 0.0f;
        p.invStartLifetime[i] = 1.0f;
    }
}

// A frame whose axes are x, y, z and origin o.
inline Matrix4x4f Frame(const Vector3f& x, const Vector3f& y, const Vector3f& z, const Vector3f& o = Vector3f(0, 0, 0))
{
    Matrix4x4f m;
    m.SetIdentity();
    m.SetBasis(x, y, z);
    m.SetPosition(o);
    return m;
}

// The state of a system turned by the frame (worldToLocal its inverse, for
// orthonormal axes).
inline void SetFrame(ParticleSystemState& state, const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    state.localToWorld = Frame(x, y, z);
    Matrix4x4f inverse;
    inverse.SetIdentity();
    inverse.SetBasisTransposed(x, y, z);
    state.worldToLocal = inverse;
}

inline void ExpectVec(const Vector3f& a, const Vector3f& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The generator written out from its definition, independent of Rand.
struct Xorshift
{
    uint32_t x, y, z, w;
    explicit Xorshift(uint32_t s)
        : x(s), y(s * 1812433253u + 1u), z(s * 88293849u + 1812433254u), w(s * 1790253981u + 1900727103u)
    {
    }
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
};

// The float draw: the low 23 bits times the float with bits 0x34000001.
inline float FloatOf(uint32_t v)
{
    float scale;
    const uint32_t bits = 0x34000001u;
    std::memcpy(&scale, &bits, 4);
    return float(v & 0x7FFFFFu) * scale;
}

inline bool SameState(const Rand& a, const Rand& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
} // namespace ParticleTesting
