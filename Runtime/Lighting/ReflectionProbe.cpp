/*
 * Keeps a probe's settings valid, registers it with the probe manager and decides which texture it
 * supplies. Construction and Reset share one set of defaults; loading then requests a render,
 * unless scripts drive the refresh, and turns HDR off where the device cannot render to it.
 * Leaving the manager gives up the borrowed pair and the realtime texture. GetTexture picks an
 * instance ID by mode, and GetHDRDecodeValues builds on that choice.
 */
#include "Runtime/Lighting/ReflectionProbe.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cmath>
#include <string>

QUELT_REGISTER_CORE_CLASS(ReflectionProbe, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe)

float ReflectionProbeIntensityFromOldVersion(float stored)
{
    // 0 and 1 stay as they are, while 0.5 becomes about 0.735.
    return LinearToGammaValue(stored);
}

ReflectionProbe::ReflectionProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // The settings have no initialisers in the class, so without this call they would hold garbage
    // until a load or Reset.
    SetDefaults();
}

ReflectionProbe::~ReflectionProbe() {}

void ReflectionProbe::Reset()
{
    Super::Reset();
    SetDefaults();
}

// Touches only the stored settings. The realtime texture, table index and frame numbers are left
// alone, so a Reset does not cut a registered probe off from its entry.
void ReflectionProbe::SetDefaults()
{
    m_Type = kTypeCube;
    m_Mode = kModeBaked;
    m_RefreshMode = kRefreshOnAwake;
    m_TimeSlicingMode = kSliceAllFacesAtOnce;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_Importance = 1;
    m_BoxSize = Vector3f(10, 10, 10);
    m_BoxOffset = Vector3f(0, 0, 0);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_CullingMask.m_Bits = 0xFFFFFFFFu;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_BakedTexture = PPtr<Texture>();
    m_CustomBakedTexture = PPtr<Texture>();
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
}

void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    m_Resolution = std::max(m_Resolution, 2);
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    // Written so that NaN takes the floor too.
    m_NearClip = m_NearClip > 0.01f ? m_NearClip : 0.01f;
    m_ShadowDistance = m_ShadowDistance > 0.0f ? m_ShadowDistance : 0.0f;
    // Has to come after the near plane's clamp, because it measures from the corrected value. Near
    // 0.3 with far 0.1 gives a far of 0.30001, and a NaN far plane takes the same floor.
    m_FarClip = m_FarClip > m_NearClip + 1e-5f ? m_FarClip : m_NearClip + 1e-5f;
    if (m_IntensityMultiplier < 0.0f)
        m_IntensityMultiplier = 0.0f;
    if (m_BlendDistance < 0.0f)
        m_BlendDistance = 0.0f;
}

void ReflectionProbe::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_RefreshMode != kRefreshViaScripting)
        RequestImmediateRender();
    // Only a realtime probe renders into a texture of its own. Without a device there is nothing
    // to ask, and the setting stays as loaded.
    if (m_Mode == kModeRealtime && m_HDR && IsGfxDeviceCreated())
    {
        const int format = GetGfxDevice().GetDefaultHDRRTFormat();
        // The range tests come first because the format indexes the caps array; a value outside it
        // counts as unsupported.
        if (format < 0 || format >= kGraphicsCapsRenderTextureFormatCount ||
            !GetGraphicsCaps().supportsRenderTextureFormat[format])
        {
            WarningStringObject("HDR Render Texture not supported, disabling HDR on reflection probe.",
                                GetInstanceID());
            // Changes the stored setting itself, so HDR stays off until something sets it again.
            m_HDR = false;
        }
    }
}

void ReflectionProbe::AddToManager()
{
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        manager->AddProbe(*this);
}

void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
    {
        // The borrowed pair goes back to the pool: nothing else frees it.
        manager->ReleaseRenderTexturePair(*this);
        manager->RemoveProbe(*this);
    }
    // Runs without a manager too, so the probe never keeps a pointer to a pair after leaving.
    m_BorrowedPair = nullptr;
    DestroyRealtimeTexture();
    m_RealtimeTextureValid = false;
}

void ReflectionProbe::DestroyRealtimeTexture()
{
    if (m_RealtimeTexture != nullptr)
        DestroySingleObject(m_RealtimeTexture);
    // Cleared so that a second call does nothing and GetTexture cannot reach the destroyed
    // texture.
    m_RealtimeTexture = nullptr;
}

void ReflectionProbe::SetMode(int mode)
{
    // Setting the current value again must not cost a render.
    if (mode == m_Mode)
        return;
    m_Mode = mode;
    RequestImmediateRender();
}

void ReflectionProbe::SetRefreshMode(int mode)
{
    if (mode == m_RefreshMode)
        return;
    m_RefreshMode = mode;
    RequestImmediateRender();
}

namespace
{
// The manager holds an entry for the probe, so a new texture has to be pushed into it as well as
// rendered again.
void RefreshEntryAfterTextureChange(ReflectionProbe& probe)
{
    probe.RequestImmediateRender();
    if (ReflectionProbeManager* manager = GetReflectionProbeManagerPtr())
        manager->UpdateProbeEntry(probe, probe.GetTableIndex());
}
} // namespace

void ReflectionProbe::SetBakedTexture(Texture* texture)
{
    // Null counts as ID 0, so passing null clears the reference, and clearing it twice does
    // nothing.
    const int id = texture != nullptr ? texture->GetInstanceID() : 0;
    if (id == m_BakedTexture.GetInstanceID())
        return;
    m_BakedTexture = PPtr<Texture>(id);
    RefreshEntryAfterTextureChange(*this);
}

void ReflectionProbe::SetCustomBakedTexture(Texture* texture)
{
    const int id = texture != nullptr ? texture->GetInstanceID() : 0;
    if (id == m_CustomBakedTexture.GetInstanceID())
        return;
    m_CustomBakedTexture = PPtr<Texture>(id);
    RefreshEntryAfterTextureChange(*this);
}

int ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
    case kModeBaked:
        return m_BakedTexture.GetInstanceID();
    case kModeRealtime:
        // A realtime texture counts only once its contents are marked valid. Until then the black
        // cube is supplied, and 0 if that does not exist either.
        if (m_RealtimeTexture != nullptr && m_RealtimeTextureValid)
            return m_RealtimeTexture->GetInstanceID();
        if (Cubemap* black = GetBlackCubeTexture())
            return black->GetInstanceID();
        return 0;
    case kModeCustom:
        return m_CustomBakedTexture.GetInstanceID();
    default:
        // Reachable because the mode is a plain integer that neither SetMode nor CheckConsistency
        // limits to the known values.
        ErrorStringObject(("Unknown probe mode: " + std::to_string(m_Mode)).c_str(), GetInstanceID());
        return 0;
    }
}

Vector3f ReflectionProbe::GetBoxCenter() const
{
    // A probe without a game object is treated as sitting at the origin.
    const Transform* t = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
    return (t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0)) + m_BoxOffset;
}

Vector3f ReflectionProbe::GetBoxExtents() const
{
    // A negative size is accepted as stored but would turn the box inside out: (-10, 4, 6) gives
    // extents (5, 2, 3).
    return Vector3f(std::fabs(m_BoxSize.x), std::fabs(m_BoxSize.y), std::fabs(m_BoxSize.z)) * 0.5f;
}

AABB ReflectionProbe::GetGlobalAABB() const
{
    return AABB(GetBoxCenter(), GetBoxExtents());
}

Vector4f ReflectionProbe::GetHDRDecodeValues() const
{
    const Texture* texture = dynamic_cast<const Texture*>(PPtrBase::Dereference(GetTexture()));
    // Covers ID 0, an ID that does not resolve and an object that is not a texture. The intensity
    // multiplier plays no part in this fallback.
    if (texture == nullptr)
        return Vector4f(1.0f, 0.01f, 0.0f, 0.0f);
    const bool linear = GetActiveColorSpace() == kLinearColorSpace && texture->GetActiveTextureColorSpace() != 0;
    return GetTextureHDRDecodeValuesScaled(texture->GetUsageMode(), linear, m_IntensityMultiplier);
}
