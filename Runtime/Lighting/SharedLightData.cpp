/*
 * Turns a light's authored settings into the values that shading reads, and ends the life of the
 * record that holds them. CheckConsistency brings settings into range; Precalc derives the final
 * colour, the spot cone factors and, through ComputeShaderRecord, the block for the shaders.
 * Position and direction in that block come from the matrices UpdateMatrices stores, so these must
 * be current before the block is computed. The writers take no lock and rely on the record having
 * a single holder.
 */
#include "Runtime/Lighting/SharedLightData.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"

#include <algorithm>
#include <cmath>

// The weights add up to 1, so white at intensity 1 gives 1, or 16 with shadows. A shadowed light
// therefore ranks above an unshadowed one that is up to sixteen times as bright.
float LightBrightness(const ColorRGBAf& color, float intensity, bool shadows)
{
    const float b = (0.3f * color.r + 0.59f * color.g + 0.11f * color.b) * intensity;
    return shadows ? b * 16.0f : b;
}

SharedLightData::SharedLightData() : m_LocalToWorld(Matrix4x4f::identity), m_WorldToLocal(Matrix4x4f::identity)
{
    // Half of the default 30 degree spot angle in radians: 15 degrees is about 0.262, with
    // cotangent 3.732 and inverse cosine 1.035. It has to change together with the default of
    // m_SpotAngle.
    const float h = 15.0f / 360.0f * 2.0f * kPI;
    m_CotanHalfSpotAngle = std::cos(h) / std::sin(h);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(h);
}

// Every field but the count: the copy starts with one owner.
SharedLightData::SharedLightData(const SharedLightData& o)
    : m_OwnerInstanceID(o.m_OwnerInstanceID), m_Color(o.m_Color), m_CullingMask(o.m_CullingMask), m_Type(o.m_Type),
      m_Intensity(o.m_Intensity), m_Range(o.m_Range), m_SpotAngle(o.m_SpotAngle), m_CookieSize(o.m_CookieSize),
      m_CotanHalfSpotAngle(o.m_CotanHalfSpotAngle), m_InvCosHalfSpotAngle(o.m_InvCosHalfSpotAngle),
      m_RenderMode(o.m_RenderMode), m_Lightmapping(o.m_Lightmapping), m_HasCookie(o.m_HasCookie),
      m_DrawHalo(o.m_DrawHalo), m_ActuallyLightmapped(o.m_ActuallyLightmapped), m_Flare(o.m_Flare),
      m_Cookie(o.m_Cookie), m_Shadows(o.m_Shadows), m_ShaderRecord(o.m_ShaderRecord), m_FinalColor(o.m_FinalColor),
      m_LocalToWorld(o.m_LocalToWorld), m_WorldToLocal(o.m_WorldToLocal)
{
}

void SharedLightData::Release() const
{
    // fetch_sub returns the count before the decrease, so exactly one caller sees 1 and deletes.
    // Acquire-release ordering makes the other holders' earlier accesses complete before the
    // destructor runs.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SharedLightData* self = const_cast<SharedLightData*>(this);
        QUELT_DELETE(self, kMemVertexData);
    }
}

// Leaves the owner, the flare and cookie references, the matrices and the shader record as they
// were, so the shader record shows the defaults only after ComputeShaderRecord has run.
void SharedLightData::Reset()
{
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_CullingMask = 0xFFFFFFFFu;
    m_Type = kLightPoint;
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    const float h = 15.0f / 360.0f * 2.0f * kPI;
    m_CotanHalfSpotAngle = std::cos(h) / std::sin(h);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(h);
    m_RenderMode = kLightRenderAuto;
    m_Lightmapping = 4;
    m_HasCookie = false;
    m_DrawHalo = false;
    m_Shadows = ShadowSettings();
    m_FinalColor = ColorRGBAf(1, 1, 1, 1);
}

Texture* SharedLightData::GetCookie() const
{
    // The reference is resolved on each call and its type checked before the cast; a cubemap
    // passes too, being a texture.
    Object* o = PPtrBase::Dereference(m_Cookie.GetInstanceID());
    return o != nullptr && o->IsDerivedFrom(ClassID(Texture)) ? static_cast<Texture*>(o) : nullptr;
}

void SharedLightData::CheckConsistency()
{
    if (Texture* cookie = GetCookie())
    {
        const bool cubemap = cookie->GetClassID() == ClassID(Cubemap);
        // A point light keeps only a cubemap cookie and the other types only a flat one. A spot
        // light's must also be square: 256 by 128 is reported and dropped.
        if (m_Type == kLightPoint ? !cubemap : cubemap)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", m_OwnerInstanceID);
            m_Cookie = PPtr<Texture>();
        }
    }
    m_Type = std::clamp(m_Type, 0, 3);
    const int bits = m_Lightmapping;
    // Exactly one of the three lowest bits may be set, so 1, 2 and 4 stay. 3 has two bits and 8
    // has none of the three, so both become 4.
    if ((bits & 7) == 0 || (bits & (bits - 1)) != 0)
        m_Lightmapping = 4;
    if (m_Range < 0.0f)
        m_Range = 0.0f;
    // Keeps the half angle between 0.5 and 89.5 degrees, where neither the sine nor the cosine
    // that Precalc divides by is zero.
    m_SpotAngle = std::clamp(m_SpotAngle, 1.0f, 179.0f);
    if (m_CookieSize < 0.0f)
        m_CookieSize = 0.0f;
    m_Shadows.m_Bias = std::clamp(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = std::clamp(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    m_Shadows.m_NearPlane = std::clamp(m_Shadows.m_NearPlane, 0.1f, 10.0f);
}

void SharedLightData::Precalc()
{
    m_HasCookie = GetCookie() != nullptr;
    // Linearised only when shading is linear, as the shader record is: in
    // gamma space the colour stays as authored.
    m_FinalColor =
        GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearColor(m_Color * m_Intensity) : m_Color * m_Intensity;
    const float h = m_SpotAngle * 0.5f / 360.0f * 2.0f * kPI;
    m_CotanHalfSpotAngle = std::cos(h) / std::sin(h);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(h);
    ComputeShaderRecord();
}

void SharedLightData::ComputeShaderRecord()
{
    LightShaderRecord& r = m_ShaderRecord;
    const ColorRGBAf colour = m_Color * m_Intensity;
    // The colour is scaled by intensity before the conversion, exactly as for m_FinalColor, so the
    // two agree after Precalc.
    r.color = GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearColor(colour) : colour;
    r.range = m_Range;
    r.type = float(m_Type);
    const Vector3f position = m_LocalToWorld.GetPosition();
    const Vector3f forward = m_LocalToWorld.GetAxisZ();
    switch (m_Type)
    {
    case kLightSpot:
        r.position = Vector4f(position.x, position.y, position.z, 1.0f);
        r.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        // A range of 10 gives 25 / 100 = 0.25.
        r.attenuation = 25.0f / (m_Range * m_Range);
        r.spotAngle = m_SpotAngle;
        break;
    case kLightDirectional:
    case kLightPoint:
        if (m_Type == kLightDirectional)
            r.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
        else
            r.position = Vector4f(position.x, position.y, position.z, 1.0f);
        // Only x, y and z are written; w keeps the value it had.
        r.spotDirection.x = 1.0f;
        r.spotDirection.y = 0.0f;
        r.spotDirection.z = 0.0f;
        r.attenuation = m_Type == kLightDirectional ? 0.0f : 25.0f / (m_Range * m_Range);
        r.spotAngle = -1.0f;
        break;
    // An area light gets colour, range and type only; the other values stay from the previous
    // computation.
    case kLightArea:
        break;
    default:
        ErrorStringObject("Unsupported light type", m_OwnerInstanceID);
        break;
    }
}

void SharedLightData::UpdateMatrices(const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal)
{
    // Nothing is derived here: the shader record keeps the old position and direction until
    // ComputeShaderRecord runs again.
    m_LocalToWorld = localToWorld;
    m_WorldToLocal = worldToLocal;
}

int SharedLightData::GetShadowResolution() const
{
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    const LightingServices& services = GetLightingServices();
    // The quality level is reached through an optional callback; with none installed the answer is
    // 0.
    return services.qualityShadowResolution != nullptr ? services.qualityShadowResolution() : 0;
}

float SharedLightData::GetBrightness() const
{
    return LightBrightness(m_Color, m_Intensity, m_Shadows.m_Type != 0);
}

float SharedLightData::GetLuminance() const
{
    return LightBrightness(m_Color, m_Intensity, false);
}
