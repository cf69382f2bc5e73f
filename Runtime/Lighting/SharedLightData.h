#pragma once
// SharedLightData: a light's settings and what is derived from them, in a
// record that the light and each frame's active-light records share through
// an atomic reference count. Jobs only read a record; the main thread writes
// only a record it holds alone (the light copies it first when shared).

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Lighting/LightingReferences.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <atomic>
#include <cstdint>

class Texture;

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3
};

enum LightRenderMode
{
    kLightRenderAuto = 0,
    kLightRenderForcePixel = 1,
    kLightRenderForceVertex = 2
};

struct ShadowSettings
{
    int32_t m_Type = 0;
    int32_t m_Resolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;
    float m_NearPlane = 0.2f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_Strength, "m_Strength");
        transfer.Transfer(m_Bias, "m_Bias");
        transfer.Transfer(m_NormalBias, "m_NormalBias");
        transfer.Transfer(m_NearPlane, "m_NearPlane");
    }
};

// Sixteen values the light set-up copies into shader parameters as one block.
struct LightShaderRecord
{
    Vector4f position{0, 0, 0, 1};      // position (w 1) or direction (w 0)
    Vector4f spotDirection{0, 0, 1, 0}; // the forward axis of a spot light
    ColorRGBAf color{0, 0, 0, 0};       // linear in a linear colour space
    float range = 0.0f;
    float attenuation = 0.0f; // 25 / range² for spot and point lights
    float spotAngle = -1.0f;  // degrees; -1 for other types
    float type = 1.0f;
};
static_assert(sizeof(LightShaderRecord) == 64, "the shader record is sixteen 32-bit values");

class SharedLightData
{
public:
    SharedLightData();
    SharedLightData(const SharedLightData& other);
    SharedLightData& operator=(const SharedLightData&) = delete;
    virtual ~SharedLightData() = default;

    void AddRef() const { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the record at the last reference.
    void Release() const;
    int GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    void Reset();
    void CheckConsistency();
    void Precalc();
    void ComputeShaderRecord();
    void UpdateMatrices(const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal);
    // The stored resolution, or the quality level's when that is -1.
    int GetShadowResolution() const;
    Texture* GetCookie() const;

    // (0.3 r + 0.59 g + 0.11 b) × intensity, × 16 with shadows.
    float GetBrightness() const;
    float GetLuminance() const;

    int32_t m_OwnerInstanceID = 0;
    ColorRGBAf m_Color{1, 1, 1, 1};
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    int32_t m_Type = kLightPoint;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    float m_CotanHalfSpotAngle = 0.0f;
    float m_InvCosHalfSpotAngle = 0.0f;
    int32_t m_RenderMode = kLightRenderAuto;
    int32_t m_Lightmapping = 4;
    bool m_HasCookie = false;
    bool m_DrawHalo = false;
    bool m_ActuallyLightmapped = false;
    PPtr<FlareReference> m_Flare;
    PPtr<Texture> m_Cookie;
    ShadowSettings m_Shadows;
    LightShaderRecord m_ShaderRecord;
    ColorRGBAf m_FinalColor{1, 1, 1, 1};
    Matrix4x4f m_LocalToWorld;
    Matrix4x4f m_WorldToLocal;

private:
    mutable std::atomic<int> m_RefCount{1};
};

// The brightness rule on bare values, for tests and the main-light choice.
float LightBrightness(const ColorRGBAf& color, float intensity, bool shadows);
