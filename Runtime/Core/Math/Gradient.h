#pragma once
// Colour over time: up to eight colour keys and eight alpha keys on [0, 1],
// evaluated to a 32-bit colour in integer arithmetic. A fixed-size value
// type without heap storage; any thread, one writer at a time.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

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

    // Stored as "GradientNEW": "key0".."key7" (each a "ColorRGBA" of version 2
    // holding the packed word "rgba"), "ctime0".."ctime7", "atime0"..
    // "atime7", "m_NumColorKeys", "m_NumAlphaKeys" (all meta flag 0x1), then
    // alignment. Needs
    // only the transfer object's interface; the kinds are instantiated by
    // the serialization library.
    static const char* GetTypeString() { return "GradientNEW"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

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

// One colour key as stored: its four bytes r, g, b, a in this order in
// every byte order, so the word is reversed around a reversing kind.
struct GradientStoredKey
{
    std::uint32_t rgba;

    static const char* GetTypeString() { return "ColorRGBA"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        if (transfer.ConvertEndianess())
            rgba = __builtin_bswap32(rgba);
        transfer.Transfer(rgba, "rgba", kHideInEditorMask);
        if (transfer.ConvertEndianess())
            rgba = __builtin_bswap32(rgba);
    }
};

template <class TransferFunction> void Gradient::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimeNames[kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3",
                                                          "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimeNames[kMaxKeys] = {"atime0", "atime1", "atime2", "atime3",
                                                          "atime4", "atime5", "atime6", "atime7"};
    for (int i = 0; i < kMaxKeys; ++i)
    {
        // Starts from the current key, so a field the reader does not find
        // keeps its value.
        GradientStoredKey key = {m_Keys[i].GetUInt32()};
        transfer.Transfer(key, kKeyNames[i], kHideInEditorMask);
        if (transfer.IsReading())
            m_Keys[i].SetUInt32(key.rgba);
    }
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i], kHideInEditorMask);
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i], kHideInEditorMask);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys", kHideInEditorMask);
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys", kHideInEditorMask);
    transfer.Align();
    if (transfer.IsReading())
    {
        // The key arrays hold eight entries; a larger stored count would make
        // evaluation read past them.
        if (m_NumColorKeys > kMaxKeys)
            m_NumColorKeys = kMaxKeys;
        if (m_NumAlphaKeys > kMaxKeys)
            m_NumAlphaKeys = kMaxKeys;
        ValidateColorKeys();
        ValidateAlphaKeys();
    }
}
