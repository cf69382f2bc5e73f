#include "Runtime/Particles/MinMaxGradient.h"

#include <algorithm>

ColorRGBA32 EvaluateOptimizedGradient(const OptimizedGradient& gradient, float t)
{
    const uint32_t n = std::min<uint32_t>(gradient.m_SampleCount, 16u);
    if (n < 2)
        return ColorRGBA32(0xFFFFFFFFu);
    // Written so that a NaN time takes 0.
    t = t >= 0.0f ? (t > 1.0f ? 1.0f : t) : 0.0f;
    uint32_t k = uint32_t(t * 65535.0f + 0.5f);
    k = std::clamp(k, gradient.m_Times[0], gradient.m_Times[n - 1]);
    for (uint32_t i = 1; i < n; ++i)
        if (gradient.m_Times[i] >= k)
        {
            const uint32_t w = ((k - gradient.m_Times[i - 1]) * gradient.m_Factors[i]) >> 16;
            return ColorRGBA32(BlendColorBytes(gradient.m_Colors[i - 1], gradient.m_Colors[i], w));
        }
    return ColorRGBA32(gradient.m_Colors[n - 1]);
}
