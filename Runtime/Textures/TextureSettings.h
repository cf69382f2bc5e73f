#pragma once
// The sampler settings every texture class stores ("GLTextureSettings"),
// and the process-wide clamp of the anisotropy they ask for. Main thread.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>

enum TextureFilterMode
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
};

struct TextureSettings
{
    int32_t m_FilterMode;
    int32_t m_Aniso;
    float m_MipBias;
    int32_t m_WrapMode;

    TextureSettings() { Reset(); }
    void Reset();
    // The anisotropy the device samples with: 1 without a request, with
    // point filtering or on a driver whose anisotropic footprints are
    // unbounded, else the request clamped by the user limits.
    int GetEffectiveAniso() const;
    void Apply(TextureID id, TextureDimension dimension, bool hasMipMap, int colorSpace, int shadowMode) const;
    void CheckConsistency();

    // Logged but stored all the same when out of range.
    static void SetAnisoLimits(int minimum, int maximum);
    static void GetAnisoLimits(int& minimum, int& maximum);

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};

// The clamp of every texture's effective anisotropy.
extern int gUserMinAniso;
extern int gUserMaxAniso;
