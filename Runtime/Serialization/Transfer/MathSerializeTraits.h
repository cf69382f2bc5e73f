#pragma once
// Stored forms of math value types that SerializeTraits.h does not cover.
// The vectors, quaternions and float colours mark their node as vector-like
// (0x200000) after their members, so the members do not inherit it; the forms equal their memory except the matrix
// (stored row by row) and the 32-bit colour (its four bytes in order in every byte order). Any thread.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/SwapEndianBytes.h"

#include <cstring>

// "x", "y", "z", "w": four floats.
template <class T> struct FourFloatSerializeTraits
{
    typedef T value_type;
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.z, "z");
        transfer.Transfer(data.w, "w");
        transfer.AddMetaFlag(kVectorLikeFlag);
    }
};

template <> struct SerializeTraits<Quaternionf> : FourFloatSerializeTraits<Quaternionf>
{
    static const char* GetTypeString(const void* = nullptr) { return "Quaternionf"; }
};

template <> struct SerializeTraits<Vector4f> : FourFloatSerializeTraits<Vector4f>
{
    static const char* GetTypeString(const void* = nullptr) { return "Vector4f"; }
};

// "r", "g", "b", "a", each with meta flag 0x1.
template <> struct SerializeTraits<ColorRGBAf>
{
    typedef ColorRGBAf value_type;
    static const char* GetTypeString(const void* = nullptr) { return "ColorRGBA"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> static void Transfer(ColorRGBAf& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.r, "r", kHideInEditorMask);
        transfer.Transfer(data.g, "g", kHideInEditorMask);
        transfer.Transfer(data.b, "b", kHideInEditorMask);
        transfer.Transfer(data.a, "a", kHideInEditorMask);
        transfer.AddMetaFlag(kVectorLikeFlag);
    }
};

// Version 2, one member "rgba" ("unsigned int", meta flag 0x1) holding the
// bytes r, g, b, a in memory order. The word is reversed around the
// transfer when the kind reverses bytes, so the bytes keep their order.
template <> struct SerializeTraits<ColorRGBA32>
{
    typedef ColorRGBA32 value_type;
    static const char* GetTypeString(const void* = nullptr) { return "ColorRGBA"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> static void Transfer(ColorRGBA32& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t rgba = 0;
        std::memcpy(&rgba, &data.r, sizeof(rgba));
        if (transfer.ConvertEndianess())
            SwapEndianBytes(rgba);
        transfer.Transfer(rgba, "rgba", kHideInEditorMask);
        if (transfer.ConvertEndianess())
            SwapEndianBytes(rgba);
        if (transfer.IsReading())
            std::memcpy(&data.r, &rgba, sizeof(rgba));
    }
};

// Version 2: "x", "y", "width", "height".
template <> struct SerializeTraits<Rectf>
{
    typedef Rectf value_type;
    static const char* GetTypeString(const void* = nullptr) { return "Rectf"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> static void Transfer(Rectf& data, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(data.x, "x");
        transfer.Transfer(data.y, "y");
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.height, "height");
    }
};

// "e00", "e01", ..., "e33" row by row; memory holds the floats column by
// column (row r, column c at float r + 4c).
template <> struct SerializeTraits<Matrix4x4f>
{
    typedef Matrix4x4f value_type;
    static const char* GetTypeString(const void* = nullptr) { return "Matrix4x4f"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    // The stored order is not the memory order.
    static bool AllowTransferOptimization() { return false; }
    template <class TransferFunction> static void Transfer(Matrix4x4f& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(data.Get(row, column), kNames[row * 4 + column]);
    }
};

// "m_Center" then "m_Extent", each a "Vector3f".
template <> struct SerializeTraits<AABB>
{
    typedef AABB value_type;
    static const char* GetTypeString(const void* = nullptr) { return "AABB"; }
    static constexpr bool IsBasicType() { return false; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> static void Transfer(AABB& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Center, "m_Center");
        transfer.Transfer(data.m_Extent, "m_Extent");
    }
};
