/*
 * Holds colours in a float form for arithmetic and a byte form for storage, with conversions both
 * ways. Float arithmetic is done per channel, alpha included, and does not clamp; values are
 * limited to 0 to 1 only on the way to bytes, in NormalizedFloatToByte. The byte form also
 * converts to and from a packed 32-bit word, which its equality test uses.
 */
#pragma once
// Colours as four floats (ColorRGBAf) and as four bytes (ColorRGBA32, bytes
// r, g, b, a in memory; as a little-endian word r is bits 0-7). Plain value
// types, any thread.

#include <cstdint>

// Declared ahead because the ColorRGBAf constructor names it before its definition.
struct ColorRGBA32;

struct ColorRGBAf
{
    float r, g, b, a;

    // The default is fully transparent black, whereas giving three channels makes an opaque
    // colour.
    constexpr ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}
    // Each byte over 255.
    ColorRGBAf(const ColorRGBA32& c);

    // The index must be 0 to 3 and follows member order, so r, g, b and a must stay adjacent and
    // in this order.
    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }
    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }

    void Set(float inR, float inG, float inB, float inA)
    {
        r = inR;
        g = inG;
        b = inB;
        a = inA;
    }

    ColorRGBAf& operator+=(const ColorRGBAf& c)
    {
        r += c.r;
        g += c.g;
        b += c.b;
        a += c.a;
        return *this;
    }
    ColorRGBAf& operator*=(float s)
    {
        r *= s;
        g *= s;
        b *= s;
        a *= s;
        return *this;
    }

    // Exact float comparison: a colour with a NaN channel is unequal even to itself, while 0 and
    // -0 compare equal.
    constexpr bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }
};

inline constexpr ColorRGBAf operator+(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a);
}
inline constexpr ColorRGBAf operator-(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}
inline constexpr ColorRGBAf operator*(const ColorRGBAf& x, const ColorRGBAf& y)
{
    return ColorRGBAf(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a);
}
inline constexpr ColorRGBAf operator*(const ColorRGBAf& c, float s)
{
    return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s);
}
inline constexpr ColorRGBAf operator*(float s, const ColorRGBAf& c)
{
    return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s);
}
// t is not clamped, so values outside 0 to 1 extrapolate. From 0.2 to 0.6 with t = 2 gives 1.0.
inline constexpr ColorRGBAf Lerp(const ColorRGBAf& x, const ColorRGBAf& y, float t)
{
    return ColorRGBAf(x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t);
}

// One channel clamped to [0, 1] (NaN to 0), times 255, plus 0.5, truncated.
inline constexpr std::uint8_t NormalizedFloatToByte(float v)
{
    // The test is written as v > 0 so that NaN, which fails every comparison, falls to the 0
    // branch.
    float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    // The largest sum is 255.5, which truncates to 255 and fits the byte. An input of 0.5 gives
    // 127.5 + 0.5 = 128.
    return static_cast<std::uint8_t>(static_cast<int>(c * 255.0f + 0.5f));
}

struct ColorRGBA32
{
    std::uint8_t r, g, b, a;

    constexpr ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    constexpr ColorRGBA32(std::uint8_t inR, std::uint8_t inG, std::uint8_t inB, std::uint8_t inA)
        : r(inR), g(inG), b(inB), a(inA)
    {
    }
    // From the packed little-endian word: r is bits 0-7, a bits 24-31.
    explicit constexpr ColorRGBA32(std::uint32_t word)
        : r(static_cast<std::uint8_t>(word)), g(static_cast<std::uint8_t>(word >> 8)),
          b(static_cast<std::uint8_t>(word >> 16)), a(static_cast<std::uint8_t>(word >> 24))
    {
    }
    // Not explicit, and neither is the opposite constructor, so the two forms convert into each
    // other silently; going to bytes loses precision and range.
    ColorRGBA32(const ColorRGBAf& c) { SetFromColorRGBAf(c); }

    void SetFromColorRGBAf(const ColorRGBAf& c)
    {
        r = NormalizedFloatToByte(c.r);
        g = NormalizedFloatToByte(c.g);
        b = NormalizedFloatToByte(c.b);
        a = NormalizedFloatToByte(c.a);
    }

    constexpr std::uint32_t GetUInt32() const
    {
        return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16) | (std::uint32_t(a) << 24);
    }
    void SetUInt32(std::uint32_t word) { *this = ColorRGBA32(word); }

    // The index must be 0 to 3, in the order r, g, b, a.
    std::uint8_t& operator[](int i) { return (&r)[i]; }
    const std::uint8_t& operator[](int i) const { return (&r)[i]; }

    constexpr bool operator==(const ColorRGBA32& c) const { return GetUInt32() == c.GetUInt32(); }
    constexpr bool operator!=(const ColorRGBA32& c) const { return !(*this == c); }
};

static_assert(sizeof(ColorRGBA32) == 4, "ColorRGBA32 is handed around as one 32-bit word");
static_assert(sizeof(ColorRGBAf) == 16, "ColorRGBAf is four floats");

// Defined down here because it reads members of ColorRGBA32, which must be complete first. A byte
// of 51 becomes 0.2.
inline ColorRGBAf::ColorRGBAf(const ColorRGBA32& c) : r(c.r / 255.0f), g(c.g / 255.0f), b(c.b / 255.0f), a(c.a / 255.0f)
{
}
