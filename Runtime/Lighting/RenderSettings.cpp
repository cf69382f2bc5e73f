/*
 * Stores a scene's lighting settings and decides when a change reaches the shaders, the lights and
 * the reflection probe manager. A setter for fog, ambient light, halos, flares or the default
 * reflection stores its value and reruns just the step that depends on it. The complete refresh,
 * UpdateGlobalState, follows a load or a change of active scene, for the settings the manager
 * context returns at that moment. Referenced objects are looked up by instance ID at each use, so
 * one that is gone reads as null.
 */
#include "Runtime/Lighting/RenderSettings.h"

#include "Runtime/Lighting/Skybox.h"

#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Textures/BuiltinTextures.h"

#include <cmath>

QUELT_REGISTER_CORE_CLASS(RenderSettings, &RenderSettings::InitializeClass, &RenderSettings::PostInitializeClass,
                          &RenderSettings::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

namespace
{
// The class check comes before the cast, so an ID that belongs to an object of another type gives
// null instead of a wrongly typed pointer.
template <class T> T* Resolve(const PPtrBase& reference)
{
    Object* object = PPtrBase::Dereference(reference.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}

void OnActiveSceneChangedRenderSettings(QueltScene*, QueltScene*)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->UpdateGlobalState();
}
} // namespace

RenderSettings* GetRenderSettingsPtr()
{
    return static_cast<RenderSettings*>(GetManagerPtrFromContext(ManagerContext::kRenderSettings));
}

// The plain fields have no initial value of their own. The values here match those in Reset, so a
// default has to be changed in both places.
RenderSettings::RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode)
{
    // Reset covers the rest; the references and the stored probe start empty.
    m_AmbientMode = kAmbientModeSkybox;
    m_AmbientIntensity = 1.0f;
    m_Fog = false;
    m_FogMode = kFogModeExponentialSquared;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_ReflectionIntensity = 1.0f;
    m_DefaultReflectionMode = kDefaultReflectionModeSkybox;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
}

void RenderSettings::InitializeClass()
{
    // Data saved under the first name is read as the second. m_AmbientLight is not a member:
    // Transfer reads it into the sky colour for version 1.
    RegisterAllowNameConversion("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterAllowNameConversion("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    LightManager::InitializeList();
    CreateReflectionProbeManager();
    InstallCameraSkyboxHooks();
    InstallCameraLightCulling();
    // Removing the callback first keeps it registered once even if this runs again; a second entry
    // would repeat the whole refresh on each scene change.
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&OnActiveSceneChangedRenderSettings);
    GlobalCallbacks::Get().activeSceneChanged.Register(&OnActiveSceneChangedRenderSettings);
}

void RenderSettings::PostInitializeClass()
{
    // The built-in textures need the device.
    if (IsGfxDeviceCreated())
        InitializeBuiltinTextures();
}

void RenderSettings::CleanupClass()
{
    // The callback goes first, so no scene change can start a refresh while the light list and
    // probe manager are being taken down.
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&OnActiveSceneChangedRenderSettings);
    LightManager::CleanupList();
    DestroyReflectionProbeManager();
    RemoveCameraSkyboxHooks();
}

// Nothing is pushed to the shaders here. The skybox material, the generated reflection, the sun
// and both ambient probes keep their values.
void RenderSettings::Reset()
{
    Super::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = kFogModeExponentialSquared;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientModeSkybox;
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_HaloTexture.SetInstanceID(0);
    m_SpotCookie.SetInstanceID(0);
    // The lookup is an optional service: the cookie, cleared just before, stays empty when the
    // service or the texture is missing.
    if (GetLightingServices().findBuiltinResource != nullptr)
        if (Object* soft = GetLightingServices().findBuiltinResource(ClassID(Texture2D), "Soft.psd"))
            m_SpotCookie.SetInstanceID(soft->GetInstanceID());
    m_DefaultReflectionMode = kDefaultReflectionModeSkybox;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1.0f;
    m_CustomReflection.SetInstanceID(0);
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN becomes 0, because fmax returns its other argument when one is NaN. A density of 2.5
    // becomes 1, and -0.3 becomes 0.
    m_FogDensity = std::fmin(std::fmax(m_FogDensity, 0.0f), 1.0f);
    m_HaloStrength = std::fmin(std::fmax(m_HaloStrength, 0.0f), 1.0f);
    if (m_DefaultReflectionResolution < 3)
        m_DefaultReflectionResolution = 2;
    // Keeps a small positive range for linear fog, since ApplyFogParams divides by it: start 50
    // with end 20 gives end 50.01. The start is never moved.
    if (m_LinearFogStart + 0.01f > m_LinearFogEnd)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    if (m_ReflectionBounces < 1)
        m_ReflectionBounces = 1;
    else if (m_ReflectionBounces > 5)
        m_ReflectionBounces = 5;
}

void RenderSettings::AfterBackwardsCompatibleRead(bool atMost1, bool atMost4, bool atMost5)
{
    if (atMost1)
    {
        // Version 1 has a single ambient colour, which Transfer has put into the sky colour; flat
        // mode with three equal colours reproduces it.
        m_AmbientEquatorColor = m_AmbientSkyColor;
        m_AmbientGroundColor = m_AmbientSkyColor;
        m_AmbientMode = kAmbientModeFlat;
    }
    // Flat data up to version 4 carries its colour in the equator field, while GetFlatAmbientColor
    // reads the sky field.
    if (atMost4 && m_AmbientMode == kAmbientModeFlat)
        m_AmbientSkyColor = m_AmbientEquatorColor;
    if (atMost5)
    {
        // The intensity scales colours before they are made linear, so in linear space a factor
        // meant for linear light has to move onto the gamma curve: 0.5 becomes about 0.735, and 1
        // stays 1.
        if (m_AmbientMode != kAmbientModeTrilight && GetActiveColorSpace() == kLinearColorSpace)
            m_AmbientIntensity = LinearToGammaValue(m_AmbientIntensity);
        m_ReflectionIntensity = LinearToGammaValue(m_ReflectionIntensity);
    }
}

void RenderSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Settings that are not current must not overwrite the shared shader state; the scene-change
    // callback applies them once they become current.
    if (mode == kAwakeDefault && GetRenderSettingsPtr() == this)
        UpdateGlobalState();
}

Object* RenderSettings::GetSkyboxMaterial() const
{
    return PPtrBase::Dereference(m_SkyboxMaterial.GetInstanceID());
}

Texture2D* RenderSettings::GetDefaultSpotCookie() const
{
    return Resolve<Texture2D>(m_SpotCookie);
}

Texture2D* RenderSettings::GetHaloTexture() const
{
    return Resolve<Texture2D>(m_HaloTexture);
}

Cubemap* RenderSettings::GetCustomReflection() const
{
    return Resolve<Cubemap>(m_CustomReflection);
}

Cubemap* RenderSettings::GetGeneratedSkyboxReflection() const
{
    return Resolve<Cubemap>(m_GeneratedSkyboxReflection);
}

Quelt::Component* RenderSettings::GetSun() const
{
    if (Quelt::Component* sun = Resolve<Quelt::Component>(m_Sun))
        return sun;
    // The fallback is checked by class before the cast, and a missing light manager gives null
    // instead of failing.
    LightManager* lights = GetLightManagerPtr();
    Object* main = lights != nullptr ? lights->FindMainDirectionalLight(false) : nullptr;
    return main != nullptr && main->IsDerivedFrom(ClassID(Component)) ? static_cast<Quelt::Component*>(main) : nullptr;
}

bool RenderSettings::IsAmbientFromSkybox() const
{
    return m_AmbientMode == kAmbientModeSkybox && GetSkyboxMaterial() != nullptr;
}

// Each fog setter uploads the whole fog state, because the values sent depend on one another. The
// limits are left to CheckConsistency.
void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFogParams();
}
void RenderSettings::SetFogMode(int mode)
{
    m_FogMode = mode;
    ApplyFogParams();
}
void RenderSettings::SetFogColor(const ColorRGBAf& colour)
{
    m_FogColor = colour;
    ApplyFogParams();
}
void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    ApplyFogParams();
}
void RenderSettings::SetLinearFogStart(float start)
{
    m_LinearFogStart = start;
    ApplyFogParams();
}
void RenderSettings::SetLinearFogEnd(float end)
{
    m_LinearFogEnd = end;
    ApplyFogParams();
}

// In custom mode, or in skybox mode with a material, the rebuild copies the stored probe, so a new
// colour does not show in it.
void RenderSettings::SetAmbientSkyColor(const ColorRGBAf& colour)
{
    m_AmbientSkyColor = colour;
    UpdateFinalAmbientProbe();
}
void RenderSettings::SetAmbientEquatorColor(const ColorRGBAf& colour)
{
    m_AmbientEquatorColor = colour;
    UpdateFinalAmbientProbe();
}
void RenderSettings::SetAmbientGroundColor(const ColorRGBAf& colour)
{
    m_AmbientGroundColor = colour;
    UpdateFinalAmbientProbe();
}
void RenderSettings::SetAmbientIntensity(float intensity)
{
    m_AmbientIntensity = intensity;
    UpdateFinalAmbientProbe();
}
void RenderSettings::SetAmbientMode(int mode)
{
    m_AmbientMode = mode;
    UpdateFinalAmbientProbe();
}
// With all three colours equal, flat and trilight modes give the same result; the mode itself is
// left alone.
void RenderSettings::SetAmbientLightOld(const ColorRGBAf& colour)
{
    m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = colour;
    UpdateFinalAmbientProbe();
}

void RenderSettings::SetAmbientProbe(const SphericalHarmonicsL2& probe)
{
    // The first coefficient that differs is enough to take the whole probe. A NaN difference
    // compares false and does not count.
    for (int i = 0; i < SphericalHarmonicsL2::kFloatCount; ++i)
        if (std::fabs(probe[i] - m_AmbientProbe[i]) > 1e-5f)
        {
            m_AmbientProbe = probe;
            UpdateFinalAmbientProbe();
            return;
        }
}

void RenderSettings::SetHaloStrength(float strength)
{
    m_HaloStrength = strength;
    ApplyLightChanges(kLightsUpdateHalo);
}
void RenderSettings::SetFlareStrength(float strength)
{
    m_FlareStrength = strength;
    ApplyLightChanges(kLightsUpdateFlare);
}
void RenderSettings::SetFlareFadeSpeed(float speed)
{
    m_FlareFadeSpeed = speed;
    ApplyLightChanges(kLightsUpdateFlare);
}

void RenderSettings::SetDefaultReflectionMode(int mode)
{
    m_DefaultReflectionMode = mode;
    UpdateDefaultReflection();
}
void RenderSettings::SetCustomReflection(Cubemap* cubemap)
{
    m_CustomReflection = cubemap;
    UpdateDefaultReflection();
}
void RenderSettings::SetGeneratedSkyboxReflection(Cubemap* cubemap)
{
    m_GeneratedSkyboxReflection = cubemap;
    UpdateDefaultReflection();
}

void RenderSettings::SetReflectionIntensity(float intensity)
{
    // NaN never equals, so it always counts as a change.
    if (intensity == m_ReflectionIntensity)
        return;
    m_ReflectionIntensity = intensity;
    UpdateDefaultReflection();
}

void RenderSettings::SetSkyboxMaterial(Object* material)
{
    m_SkyboxMaterial.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0);
    // A live material ends the method here. A removed one, or an ID that no longer resolves, also
    // drops the generated reflection so that the default reflection stops using it.
    if (GetSkyboxMaterial() != nullptr)
        return;
    if (GetGeneratedSkyboxReflection() != nullptr)
        m_GeneratedSkyboxReflection.SetInstanceID(0);
    UpdateDefaultReflection();
}

void RenderSettings::SetReflectionBounces(int bounces)
{
    m_ReflectionBounces = bounces;
    // Brings the count into 1 to 5, so 9 becomes 5. The other limited fields, fog included, are
    // checked as well.
    CheckConsistency();
}
void RenderSettings::SetDefaultReflectionResolution(int resolution)
{
    m_DefaultReflectionResolution = resolution;
    CheckConsistency();
}

void RenderSettings::CleanupGeneratedSkyboxReflection(const char*)
{
    if (GetGeneratedSkyboxReflection() != nullptr)
        m_GeneratedSkyboxReflection.SetInstanceID(0);
}

// Both tests are exclusions, so the value 0 runs both branches, 1 runs halos only and 2 runs
// flares only.
void RenderSettings::ApplyLightChanges(int updateType)
{
    for (ListNode<Light>& node : GetLightManager().GetAllLights())
    {
        if (updateType != kLightsUpdateFlare)
            node.GetData()->SetupHalo();
        if (updateType != kLightsUpdateHalo)
            node.GetData()->SetupFlare();
    }
}
