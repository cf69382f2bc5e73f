/*
 * Turns a time into a 32-bit colour by integer interpolation between two key lists that share one
 * array. Colour keys use the r, g and b bytes of an entry and alpha keys its a byte, each list
 * with its own times and count. The setters quantize, sort, then validate, which gives evaluation
 * at least two keys in ascending time. Evaluation searches the two lists separately, and baking
 * samples that evaluation at each distinct key time.
 */
#include "Runtime/Core/Math/Gradient.h"

#include <algorithm>
#include <utility>

namespace
{
// NaN counts as 0.
float Clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

std::uint8_t UnitToByte(float v)
{
    // Adding 0.5 before the cast rounds to nearest: 0.5 becomes 127.5, then 128.
    return static_cast<std::uint8_t>(Clamp01(v) * 255.0f + 0.5f);
}

// a + floor((b - a)·f / 256), f from 0 to 256 for sorted keys; wider to
// stay defined for the wrapped weights of unsorted stored times.
std::uint8_t LerpByte(std::uint8_t a, std::uint8_t b, std::uint32_t f)
{
    const std::int64_t diff = std::int64_t(b) - std::int64_t(a);
    // The shift of a negative product rounds down: from 255 to 0 at f = 128, -32640 >> 8 is -128,
    // giving 127.
    return static_cast<std::uint8_t>(std::int64_t(a) + ((diff * std::int64_t(f)) >> 8));
}

// The segment holding stored time t16 and the 0..256 weight within it;
// false when no key lies at or after the clamped time.
bool FindSegment(const std::uint16_t* times, int count, std::uint32_t t16, int& index, std::uint32_t& weight)
{
    // Times before the first key or after the last one take that end key's value.
    const std::uint32_t d = std::min<std::uint32_t>(times[count - 1], std::max<std::uint32_t>(times[0], t16));
    for (int i = 1; i < count; ++i)
    {
        // The first segment ending at or after d wins, so where keys share a time the earlier one
        // decides.
        if (d <= times[i])
        {
            // A zero range would divide by zero below; with 1 in its place the weight is 0, as d
            // then equals both times.
            std::uint32_t range = std::uint32_t(times[i]) - std::uint32_t(times[i - 1]);
            if (range == 0)
                range = 1;
            index = i;
            // With sorted times the product is at most 65535 * 65536, which still fits 32 bits.
            // For d = 32768 in a range of 65535 the weight is 128; at the segment's end it is 256,
            // which yields the second key exactly.
            weight = ((d - times[i - 1]) * 65536u / range) / 256u;
            return true;
        }
    }
    return false;
}

// Gnome sort keeping equal times in the order given; swap(i, j) exchanges
// whatever belongs to keys i and j.
template <typename Swap> void GnomeSort(const std::uint16_t* times, int count, Swap swap)
{
    int i = 1;
    while (i < count)
    {
        // Strictly less, so equal times are not swapped and keep their order.
        if (times[i] < times[i - 1])
        {
            swap(i, i - 1);
            if (i > 1)
                --i;
        }
        else
        {
            ++i;
        }
    }
}

// Stored counts above eight lie outside the format; never read past the arrays.
int UsableCount(std::uint8_t count)
{
    return count < Gradient::kMaxKeys ? count : Gradient::kMaxKeys;
}
} // namespace

Gradient::Gradient() : m_NumColorKeys(2), m_NumAlphaKeys(2), m_Padding{0, 0}
{
    for (int i = 0; i < kMaxKeys; ++i)
    {
        // Two opaque white keys at the ends of the time range; the unused entries are zeroed.
        m_Keys[i] = i < 2 ? ColorRGBA32(255, 255, 255, 255) : ColorRGBA32(0, 0, 0, 0);
        m_ColorTimes[i] = i == 1 ? 65535 : 0;
        m_AlphaTimes[i] = i == 1 ? 65535 : 0;
    }
}

std::uint16_t Gradient::TimeToStored(float time)
{
    return static_cast<std::uint16_t>(Clamp01(time) * 65535.0f + 0.5f);
}

ColorRGBA32 Gradient::Evaluate(float time) const
{
    // White stays for a list with fewer than two keys or without a matching segment.
    ColorRGBA32 result(255, 255, 255, 255);
    const std::uint32_t t16 = TimeToStored(time);

    const int colorCount = UsableCount(m_NumColorKeys);
    int i;
    std::uint32_t f;
    if (colorCount > 1 && FindSegment(m_ColorTimes, colorCount, t16, i, f))
    {
        const ColorRGBA32& a = m_Keys[i - 1];
        const ColorRGBA32& b = m_Keys[i];
        // The a byte mixed here belongs to the alpha list, so it is only a fallback that the alpha
        // pass below replaces.
        result =
            ColorRGBA32(LerpByte(a.r, b.r, f), LerpByte(a.g, b.g, f), LerpByte(a.b, b.b, f), LerpByte(a.a, b.a, f));
    }

    const int alphaCount = UsableCount(m_NumAlphaKeys);
    if (alphaCount > 1 && FindSegment(m_AlphaTimes, alphaCount, t16, i, f))
        result.a = LerpByte(m_Keys[i - 1].a, m_Keys[i].a, f);
    return result;
}

void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    // A count of zero or less reads no keys, so the pointer may then be null; keys past the eighth
    // are dropped.
    const int n = std::clamp(count, 0, int(kMaxKeys));
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].r = UnitToByte(keys[i].color.r);
        m_Keys[i].g = UnitToByte(keys[i].color.g);
        m_Keys[i].b = UnitToByte(keys[i].color.b);
        m_ColorTimes[i] = TimeToStored(keys[i].time);
    }
    m_NumColorKeys = static_cast<std::uint8_t>(n);
    GnomeSort(m_ColorTimes, n,
              [this](int x, int y)
              {
                  // The a byte stays in its slot, since it is paired with m_AlphaTimes and not
                  // with the colour time.
                  std::swap(m_Keys[x].r, m_Keys[y].r);
                  std::swap(m_Keys[x].g, m_Keys[y].g);
                  std::swap(m_Keys[x].b, m_Keys[y].b);
                  std::swap(m_ColorTimes[x], m_ColorTimes[y]);
              });
    ValidateColorKeys();
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    const int n = std::clamp(count, 0, int(kMaxKeys));
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].a = UnitToByte(keys[i].alpha);
        m_AlphaTimes[i] = TimeToStored(keys[i].time);
    }
    m_NumAlphaKeys = static_cast<std::uint8_t>(n);
    GnomeSort(m_AlphaTimes, n,
              [this](int x, int y)
              {
                  std::swap(m_Keys[x].a, m_Keys[y].a);
                  std::swap(m_AlphaTimes[x], m_AlphaTimes[y]);
              });
    ValidateAlphaKeys();
}

void Gradient::SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys,
                       int alphaCount)
{
    SetColorKeys(colorKeys, colorCount);
    SetAlphaKeys(alphaKeys, alphaCount);
}

void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    // With a count of 0 this spreads whatever colour entry 0 already held, so clearing the list
    // keeps the old first colour.
    m_Keys[1].r = m_Keys[0].r;
    m_Keys[1].g = m_Keys[0].g;
    m_Keys[1].b = m_Keys[0].b;
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = 65535;
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = 65535;
}

void Gradient::Bake(BakedGradient& out) const
{
    std::uint32_t times[2 * kMaxKeys];
    const int colorCount = UsableCount(m_NumColorKeys);
    const int alphaCount = UsableCount(m_NumAlphaKeys);
    int n = 0;
    for (int i = 0; i < colorCount; ++i)
        times[n++] = m_ColorTimes[i];
    for (int i = 0; i < alphaCount; ++i)
        times[n++] = m_AlphaTimes[i];

    for (int i = 0; i < n; ++i)
    {
        int j = i + 1;
        while (j < n)
        {
            // The last time fills the gap, so j stays put to test the moved value. This loses the
            // order, which is why sorting follows.
            if (times[j] == times[i])
                times[j] = times[--n];
            else
                ++j;
        }
    }

    int i = 1;
    while (i < n)
    {
        if (times[i] < times[i - 1])
        {
            std::swap(times[i], times[i - 1]);
            if (i > 1)
                --i;
        }
        else
        {
            ++i;
        }
    }

    for (int k = 0; k < n; ++k)
    {
        out.m_Times[k] = times[k];
        // Dividing by 65535 undoes TimeToStored, so each sample is taken exactly at its key's
        // time.
        out.m_Colors[k] = Evaluate(times[k] / 65535.0f).GetUInt32();
    }
    out.m_SampleCount = static_cast<std::uint32_t>(n);
    // The reciprocal of each gap in 1/2^24 units, plus one: a gap of 65535 gives 256 + 1 = 257.
    // Entry 0 has no segment before it and is not written.
    for (int k = 0; k + 1 < n; ++k)
        out.m_Factors[k + 1] = 16777216u / std::max<std::uint32_t>(times[k + 1] - times[k], 1u) + 1u;
}
