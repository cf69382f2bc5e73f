#pragma once
// The value types of the animator's blocks: float4 (four floats, 16-byte
// aligned) and xform (translation, rotation quaternion, scale). Stored as
// "float4" with "x", "y", "z", "w" and "xform" with "t", "q", "s"; in a blob
// at 16-byte boundaries. Plain values, any thread.

#include <cstdint>

namespace animator
{

struct alignas(16) float4
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    float4() = default;
    constexpr float4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    bool operator==(const float4&) const = default;

    static constexpr uint64_t kBlobAlignment = 16;
    static const char* GetTypeString() { return "float4"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};
static_assert(sizeof(float4) == 16 && alignof(float4) == 16);

struct xform
{
    float4 t{0.0f, 0.0f, 0.0f, 0.0f};
    float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    float4 s{1.0f, 1.0f, 1.0f, 1.0f};

    bool operator==(const xform&) const = default;

    static const char* GetTypeString() { return "xform"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t");
        transfer.Transfer(q, "q");
        transfer.Transfer(s, "s");
    }
};
static_assert(sizeof(xform) == 48 && alignof(xform) == 16);
} // namespace animator
