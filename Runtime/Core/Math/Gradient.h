#pragma once
// Colour over time: up to eight colour keys and eight alpha keys on [0, 1],
// evaluated to a 32-bit colour in integer arithmetic. A fixed-size value
// type without heap storage; any thread, one writer at a time.

#include "Runtime/Core/Math/ColorRGBA.h"

#include <cstdint>

// The script-facing key records.
struct GradientColorKey
{
    ColorRGBAf color;
    float time;
};

struct GradientAlphaKey
{
    float alpha;
    float time;
};

// Samples of a gradient precomputed for the particle system.
struct BakedGradient
{
    std::uint32_t m_Colors[16];
    std::uint32_t m_Times[16];
    // Entry k + 1 belongs to the segment from sample k to sample k + 1.
    std::uint32_t m_Factors[16];
    std::uint32_t m_SampleCount;
};

class Gradient
{
public:
    static constexpr int kMaxKeys = 8;

    Gradient();

    ColorRGBA32 Evaluate(float time) const;

    void SetColorKeys(const GradientColorKey* keys, int count);
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    void SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount);
    void ValidateColorKeys();
    void ValidateAlphaKeys();

    void Bake(BakedGradient& out) const;

    // A time in [0, 1] as stored: 0 to 65535.
    static std::uint16_t TimeToStored(float time);

    // Serialized as "key0".."key7", "ctime0".."ctime7", "atime0".."atime7",
    // then the two counts; entry i's a byte is alpha key i.
    ColorRGBA32 m_Keys[kMaxKeys];
    std::uint16_t m_ColorTimes[kMaxKeys];
    std::uint16_t m_AlphaTimes[kMaxKeys];
    std::uint8_t m_NumColorKeys;
    std::uint8_t m_NumAlphaKeys;
    std::uint8_t m_Padding[2];
};

static_assert(sizeof(Gradient) == 68, "Gradient is a fixed-size value");
