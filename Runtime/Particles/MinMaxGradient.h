#pragma once
// MinMaxGradient: the value of every colour particle setting, a colour, a
// gradient, or a random blend of two colours or two gradients by a byte.
// Value type; evaluation only reads.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cstdint>

enum MinMaxGradientState
{
    kMMGColor = 0,
    kMMGGradient = 1,
    kMMGRandomBetweenTwoColors = 2,
    kMMGRandomBetweenTwoGradients = 3,
};

// The gradient's samples for per-particle lookup.
typedef BakedGradient OptimizedGradient;

// Moves each channel of lo toward hi by b/256, two channels per operation:
// b = 0 gives lo, 255 stops one step short of hi, 256 gives hi.
inline uint32_t BlendColorBytes(uint32_t lo, uint32_t hi, uint32_t b)
{
    const uint32_t rb = ((lo & 0x00FF00FFu) + ((((hi & 0x00FF00FFu) - (lo & 0x00FF00FFu)) * b) >> 8)) & 0x00FF00FFu;
    const uint32_t ga =
        ((lo & 0xFF00FF00u) + b * (((hi >> 8) & 0x00FF00FFu) - ((lo >> 8) & 0x00FF00FFu))) & 0xFF00FF00u;
    return rb | ga;
}
inline ColorRGBA32 BlendColorBytes(ColorRGBA32 lo, ColorRGBA32 hi, uint32_t b)
{
    return ColorRGBA32(BlendColorBytes(lo.GetUInt32(), hi.GetUInt32(), b));
}

// The colour of an optimized record at t; fewer than two samples give
// opaque white.
ColorRGBA32 EvaluateOptimizedGradient(const OptimizedGradient& gradient, float t);

// EvaluateOptimizedGradient with the record's sample count and end times
// read once, inlined into the per-particle loops.
class OptimizedGradientSampler
{
public:
    explicit OptimizedGradientSampler(const OptimizedGradient& g)
        : m_Gradient(g), m_Count(g.m_SampleCount < 16u ? g.m_SampleCount : 16u),
          m_First(m_Count < 2 ? 0 : g.m_Times[0]), m_Last(m_Count < 2 ? 0 : g.m_Times[m_Count - 1])
    {
    }

    ColorRGBA32 operator()(float t) const
    {
        if (m_Count < 2)
            return ColorRGBA32(0xFFFFFFFFu);
        // Written so that a NaN time takes 0.
        t = t >= 0.0f ? (t > 1.0f ? 1.0f : t) : 0.0f;
        uint32_t k = uint32_t(t * 65535.0f + 0.5f);
        k = k < m_First ? m_First : (k > m_Last ? m_Last : k);
        const uint32_t* times = m_Gradient.m_Times;
        for (uint32_t i = 1; i < m_Count; ++i)
            if (times[i] >= k)
            {
                const uint32_t w = ((k - times[i - 1]) * m_Gradient.m_Factors[i]) >> 16;
                return ColorRGBA32(BlendColorBytes(m_Gradient.m_Colors[i - 1], m_Gradient.m_Colors[i], w));
            }
        return ColorRGBA32(m_Gradient.m_Colors[m_Count - 1]);
    }

private:
    const OptimizedGradient& m_Gradient;
    uint32_t m_Count, m_First, m_Last;
};

// Each channel of c times (g's channel + 1), shifted right by 8.
// Four 16-bit lanes at once (255 x 256 fits one): the colour modules call
// this for every particle.
inline ColorRGBA32 ModulateColor(ColorRGBA32 c, ColorRGBA32 g)
{
    typedef uint16_t Lanes __attribute__((vector_size(8)));
    const Lanes a = {c.r, c.g, c.b, c.a};
    const Lanes b = {uint16_t(g.r + 1), uint16_t(g.g + 1), uint16_t(g.b + 1), uint16_t(g.a + 1)};
    const Lanes p = (a * b) >> 8;
    return ColorRGBA32(uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2]), uint8_t(p[3]));
}

class MinMaxGradient
{
public:
    MinMaxGradient() : minColor(0xFFFFFFFFu), maxColor(0xFFFFFFFFu), minMaxState(kMMGColor) {}

    ColorRGBA32 Evaluate(float t, uint32_t b) const
    {
        switch (minMaxState)
        {
        case kMMGColor:
            return maxColor;
        case kMMGGradient:
            return maxGradient.Evaluate(t);
        case kMMGRandomBetweenTwoColors:
            return BlendColorBytes(minColor, maxColor, b);
        default:
            return BlendColorBytes(minGradient.Evaluate(t), maxGradient.Evaluate(t), b);
        }
    }
    // Every mode past 2 blends two gradients, as mode 3 does.
    bool UsesTwoGradients() const
    {
        return minMaxState != kMMGColor && minMaxState != kMMGGradient && minMaxState != kMMGRandomBetweenTwoColors;
    }
    // first from maxGradient always, second from minGradient only when two
    // gradients blend (mode 3, and the modes that behave like it).
    void BuildOptimized(OptimizedGradient& first, OptimizedGradient& second) const
    {
        maxGradient.Bake(first);
        if (UsesTwoGradients())
            minGradient.Bake(second);
    }

    // "MinMaxGradient": "maxGradient", "minGradient", "minColor", "maxColor",
    // "minMaxState", then alignment.
    static const char* GetTypeString() { return "MinMaxGradient"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxGradient, "maxGradient");
        transfer.Transfer(minGradient, "minGradient");
        transfer.Transfer(minColor, "minColor");
        transfer.Transfer(maxColor, "maxColor");
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
    }

    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor;
    ColorRGBA32 maxColor;
    int16_t minMaxState;
};
