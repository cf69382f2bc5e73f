/*
 * Keeps a light's settings in a reference counted record and mirrors them into the light list, a
 * halo and a flare. Setters run through WriteLightData, or unshare the record themselves, and then
 * refresh what depends on the changed field. Precalc is the common refresh: derived values first,
 * then the halo and flare that are drawn from the record. AddToManager and RemoveFromManager
 * bracket the time the light is linked, and moves are followed only in between. The free functions
 * at the end go the other way, from a culled record back to the light that owns it.
 */
#include "Runtime/Lighting/Light.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Lighting/FlareManager.h"
#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>

QUELT_REGISTER_CORE_CLASS(Light, &Light::InitializeClass, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Light)

float LightIntensityFromOldVersion(float stored)
{
    // A stored 0.25 doubles to 0.5, which stays 0.5 in gamma space and becomes about 0.735 in
    // linear space.
    const float doubled = stored * 2.0f;
    return GetActiveColorSpace() == kLinearColorSpace ? LinearToGammaValue(doubled) : doubled;
}

Light::Light(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_LightData(QUELT_NEW(SharedLightData, kMemVertexData)())
{
    // The node carries a pointer back to the light, which is how a walk over the manager's list
    // gets from node to light.
    m_ListNode.SetData(this);
}

Light::~Light()
{
    m_ListNode.RemoveFromList();
    // The pointer is null here when MainThreadCleanup has already given the reference back.
    if (m_LightData != nullptr)
        m_LightData->Release();
}

void Light::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(Light), kTransformChanged, &Light::TransformChangedHandler,
                                              kMessageParameterInt);
    // Lets data stored under m_IndirectIntensity load into m_BounceIntensity, the name Transfer
    // uses.
    RegisterAllowNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
}

void Light::TransformChangedHandler(Object* receiver, int, MessageData&)
{
    static_cast<Light*>(receiver)->TransformChanged();
}

void Light::UnshareLightData()
{
    // A count of 1 means this light is the only holder, so it can write in place. Calling this
    // twice in a row therefore costs no second copy.
    if (m_LightData->GetRefCount() == 1)
        return;
    // Copy before releasing: once this light's reference is gone, the old record may be freed.
    // References to the old record taken before this call no longer show the light's current
    // values, so fetch them again afterwards.
    SharedLightData* copy = QUELT_NEW(SharedLightData, kMemVertexData)(*m_LightData);
    m_LightData->Release();
    m_LightData = copy;
}

bool Light::IsEnabledAndActive() const
{
    return GetEnabled() && IsActive();
}

void Light::UpdateMatricesFromTransform()
{
    // Without a Transform the matrices keep their last values. The matrices leave out scale, so
    // scaling the object does not stretch the light.
    if (const Transform* t = QueryComponent<Transform>())
        m_LightData->UpdateMatrices(t->GetLocalToWorldMatrixNoScale(), t->GetWorldToLocalMatrixNoScale());
}

void Light::Precalc()
{
    UnshareLightData();
    // The derived values must be ready before the halo and flare are set up from the same record.
    m_LightData->Precalc();
    SetupHalo();
    SetupFlare();
}

void Light::SetupHalo()
{
    const SharedLightData& d = *m_LightData;
    // Handle 0 means no halo. The call can be repeated freely: it adds, updates or deletes the
    // halo to match the current state.
    if (d.m_DrawHalo && IsEnabledAndActive())
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        const float s = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
        HaloManager& halos = GetHaloManager();
        if (m_HaloHandle == 0)
            m_HaloHandle = halos.AddHalo();
        // AddHalo can hand back 0; the halo is then skipped and the next call tries again.
        if (m_HaloHandle != 0)
        {
            // The strength goes through the gamma curve for the colour but is used as it is for
            // the size. With strength 0.5, a channel of 0.5 at intensity 4 gives about 1.47 and is
            // clamped to 1, while a range of 10 gives a size of 5.
            const ColorRGBAf c = d.m_Color * d.m_Intensity * LinearToGammaValue(s);
            const ColorRGBA32 colour(ColorRGBAf(std::clamp(c.r, 0.0f, 1.0f), std::clamp(c.g, 0.0f, 1.0f),
                                                std::clamp(c.b, 0.0f, 1.0f), std::clamp(c.a, 0.0f, 1.0f)));
            // The mask has one bit for the object's layer, so layer 5 gives 0x20. The & 31 keeps
            // the shift within 32 bits.
            const uint32_t mask = 1u << (GetGameObjectPtr()->GetLayer() & 31);
            halos.UpdateHalo(m_HaloHandle, d.m_LocalToWorld.GetPosition(), colour, d.m_Range * s, mask);
        }
    }
    else if (m_HaloHandle != 0)
    {
        GetHaloManager().DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
}

void Light::SetupFlare()
{
    const SharedLightData& d = *m_LightData;
    Object* flare = PPtrBase::Dereference(d.m_Flare.GetInstanceID());
    // SetFlare takes any Object, so the type is checked here and a wrong one counts as no flare.
    if (flare != nullptr && !flare->IsDerivedFrom(ClassID(Flare)))
        flare = nullptr;
    if (flare != nullptr && IsEnabledAndActive())
    {
        const bool directional = d.m_Type == kLightDirectional;
        // A directional light has no useful position, so its z axis is passed instead and the flag
        // tells the manager which it got.
        const Vector3f position = directional ? d.m_LocalToWorld.GetAxisZ() : d.m_LocalToWorld.GetPosition();
        FlareManager& flares = GetFlareManager();
        // Here -1 is the empty handle, unlike the halo's 0.
        if (m_FlareHandle == -1)
            m_FlareHandle = flares.AddFlare();
        const RenderSettings* settings = GetRenderSettingsPtr();
        const float strength = settings != nullptr ? settings->GetFlareStrength() : 1.0f;
        const float fade = settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
        const uint32_t mask = 1u << (GetGameObjectPtr()->GetLayer() & 31);
        flares.UpdateFlare(m_FlareHandle, flare->GetInstanceID(), position, directional, strength,
                           d.m_Color * d.m_Intensity, fade, mask, 6);
    }
    else if (m_FlareHandle != -1)
    {
        GetFlareManager().RemoveFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UnshareLightData();
    // OwnerOf finds the light through this ID, so it has to be in the record before culling shares
    // it.
    m_LightData->m_OwnerInstanceID = GetInstanceID();
    if ((int(mode) & 1) == 0 && IsEnabledAndActive())
        UpdateMatricesFromTransform();
    Precalc();
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareLightData();
    m_LightData->CheckConsistency();
}

void Light::Reset()
{
    Super::Reset();
    UnshareLightData();
    m_LightData->Reset();
    // The bounce intensity lives in the light and not in the record, so the record's Reset does
    // not cover it.
    m_BounceIntensity = 1.0f;
}

void Light::MainThreadCleanup()
{
    Super::MainThreadCleanup();
    if (m_LightData != nullptr)
        m_LightData->Release();
    // Cleared so the destructor does not release a second time. The getters read the record
    // unchecked and must not be called after this.
    m_LightData = nullptr;
}

void Light::AddToManager()
{
    UnshareLightData();
    // The object may have moved while the light was out of the manager, when TransformChanged
    // ignores it. The halo and flare below read the new position.
    UpdateMatricesFromTransform();
    LightManager::AddLight(*this);
    SetupHalo();
    SetupFlare();
}

void Light::RemoveFromManager()
{
    if (m_ListNode.IsInList())
        LightManager::RemoveLight(*this);
    // Each step checks its own state and resets its handle, so a repeated call does nothing more.
    if (m_HaloHandle != 0)
    {
        GetHaloManager().DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        GetFlareManager().RemoveFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::TransformChanged()
{
    if (!IsAddedToManager())
        return;
    // UpdateMatricesFromTransform writes the record without unsharing it, so that has to happen
    // first.
    UnshareLightData();
    UpdateMatricesFromTransform();
    Precalc();
}

template <class Write> void Light::WriteLightData(Write write, LightDataUpkeep upkeep)
{
    UnshareLightData();
    write(*m_LightData);
    // The check runs first so that derived values come from the fields as it leaves them.
    if (upkeep == kCheckAndPrecalc)
        m_LightData->CheckConsistency();
    if (upkeep != kNoUpkeep)
        Precalc();
}

void Light::SetType(int type)
{
    WriteLightData([&](SharedLightData& d) { d.m_Type = type; }, kPrecalc);
}

void Light::SetColor(const ColorRGBAf& color)
{
    WriteLightData([&](SharedLightData& d) { d.m_Color = color; }, kPrecalc);
}

void Light::SetIntensity(float intensity)
{
    // The limits are 0 and 8: 12 is stored as 8, and -1 as 0.
    WriteLightData([&](SharedLightData& d) { d.m_Intensity = std::clamp(intensity, 0.0f, 8.0f); }, kPrecalc);
}

void Light::SetRange(float range)
{
    // Written as a comparison so that NaN, as well as a negative range, becomes 0.
    WriteLightData([&](SharedLightData& d) { d.m_Range = range > 0.0f ? range : 0.0f; }, kPrecalc);
}

void Light::SetSpotAngle(float angle)
{
    WriteLightData([&](SharedLightData& d) { d.m_SpotAngle = angle; }, kCheckAndPrecalc);
}

void Light::SetCookieSize(float size)
{
    WriteLightData([&](SharedLightData& d) { d.m_CookieSize = size; }, kCheckAndPrecalc);
}

void Light::SetCookie(Texture* cookie)
{
    const int id = cookie != nullptr ? cookie->GetInstanceID() : 0;
    // Setting the same cookie again returns before a shared record would be copied.
    if (id == m_LightData->m_Cookie.GetInstanceID())
        return;
    WriteLightData([id](SharedLightData& d) { d.m_Cookie.SetInstanceID(id); }, kCheckAndPrecalc);
}

void Light::SetFlare(Object* flare)
{
    const int id = flare != nullptr ? flare->GetInstanceID() : 0;
    if (id == m_LightData->m_Flare.GetInstanceID())
        return;
    UnshareLightData();
    m_LightData->m_Flare.SetInstanceID(id);
    // While the light is disabled only the reference is stored; AddToManager sets up the flare
    // when the light returns.
    if (IsEnabledAndActive())
        SetupFlare();
}

void Light::SetDrawHalo(bool draw)
{
    UnshareLightData();
    m_LightData->m_DrawHalo = draw;
    SetupHalo();
}

void Light::SetShadows(int type)
{
    // Culling reads the shadow type straight from the record at the next gather, so nothing is
    // refreshed here.
    WriteLightData([&](SharedLightData& d) { d.m_Shadows.m_Type = type; }, kNoUpkeep);
}

void Light::SetShadowStrength(float v)
{
    WriteLightData([&](SharedLightData& d) { d.m_Shadows.m_Strength = v; }, kNoUpkeep);
}

void Light::SetShadowBias(float v)
{
    WriteLightData([&](SharedLightData& d) { d.m_Shadows.m_Bias = v; }, kNoUpkeep);
}

void Light::SetShadowNormalBias(float v)
{
    WriteLightData([&](SharedLightData& d) { d.m_Shadows.m_NormalBias = v; }, kNoUpkeep);
}

void Light::SetShadowNearPlane(float v)
{
    WriteLightData([&](SharedLightData& d) { d.m_Shadows.m_NearPlane = v; }, kNoUpkeep);
}

void Light::SetRenderMode(int mode)
{
    WriteLightData([&](SharedLightData& d) { d.m_RenderMode = mode; }, kNoUpkeep);
}

void Light::SetCullingMask(uint32_t mask)
{
    WriteLightData([&](SharedLightData& d) { d.m_CullingMask = mask; }, kNoUpkeep);
}

void Light::SetLightmapping(int mode)
{
    WriteLightData([&](SharedLightData& d) { d.m_Lightmapping = mode; }, kNoUpkeep);
}

void Light::SetActuallyLightmapped(bool baked)
{
    if (baked == m_LightData->m_ActuallyLightmapped)
        return;
    WriteLightData([baked](SharedLightData& d) { d.m_ActuallyLightmapped = baked; }, kNoUpkeep);
}

namespace
{
Light* OwnerOf(const SharedLightData& light)
{
    // ID 0 means no owner. The cast gives null both for an object that is gone and for one that is
    // not a Light.
    return light.m_OwnerInstanceID != 0 ? dynamic_cast<Light*>(Object::IDToPointer(light.m_OwnerInstanceID)) : nullptr;
}
} // namespace

void InvokeLightRenderEvent(const SharedLightData& light, int event, ShaderPassContext& context)
{
    if (Light* owner = OwnerOf(light))
        owner->GetRenderEvents().ExecuteCommandBuffers(event, context);
}

void ReleaseLightCommandBufferTemporaries(const ActiveLights& lights)
{
    for (const ActiveLight& active : lights.lights)
        if (active.lightData != nullptr)
            if (Light* owner = OwnerOf(*active.lightData))
                owner->GetRenderEvents().ReleaseTempRenderTextures();
}
