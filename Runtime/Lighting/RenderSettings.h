/*
 * Defines the settings object, its serialised layout and the hook that computes an ambient probe
 * from a skybox. Values come in through Transfer or the setters, and the private Apply and Update
 * methods send them on. Ambient light has two stages: a stored probe, which is serialised, and a
 * final probe, derived from the mode, the colours and the stored probe. Modes are kept as plain
 * int, so a number outside the enums can occur and is not rejected.
 */
#pragma once
// RenderSettings: the per-scene manager (manager-context slot 24) of fog,
// ambient light and the ambient probe, the skybox material, halo and flare
// strengths, the default spot cookie, the default reflection and the sun; it
// turns them into global shader state (built-in vectors of the device, global
// keywords and textures of the shared pass context). Main thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Lighting/LightingReferences.h"
#include "Runtime/Lighting/SphericalHarmonicsSerializeTraits.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

namespace Quelt
{
class Component;
}

class RenderSettings : public LevelGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(RenderSettings, LevelGameManager, ClassID(RenderSettings), "RenderSettings")

    enum AmbientMode
    {
        // The values are saved as integers through m_AmbientMode, so renumbering them would change
        // the meaning of stored data; 2 is not assigned.
        kAmbientModeSkybox = 0,
        kAmbientModeTrilight = 1,
        kAmbientModeFlat = 3,
        kAmbientModeCustom = 4
    };
    enum FogMode
    {
        // Counting starts at 1 because ApplyFogParams uses 0 for fog that is switched off. These
        // values are saved too.
        kFogModeLinear = 1,
        kFogModeExponential = 2,
        kFogModeExponentialSquared = 3
    };
    enum DefaultReflectionMode
    {
        kDefaultReflectionModeSkybox = 0,
        // UpdateDefaultReflection compares with the skybox value only, so any other number selects
        // the custom cubemap.
        kDefaultReflectionModeCustom = 1
    };
    enum LightsUpdateType
    {
        // These are not bit flags: 0 asks for both updates, 1 and 2 for one each.
        kLightsUpdateHaloAndFlare = 0,
        kLightsUpdateHalo = 1,
        kLightsUpdateFlare = 2
    };

    RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    bool GetUseFog() const { return m_Fog; }
    int GetFogMode() const { return m_FogMode; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    const ColorRGBAf& GetAmbientEquatorColor() const { return m_AmbientEquatorColor; }
    const ColorRGBAf& GetAmbientGroundColor() const { return m_AmbientGroundColor; }
    float GetAmbientIntensity() const { return m_AmbientIntensity; }
    int GetAmbientMode() const { return m_AmbientMode; }
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    const SphericalHarmonicsL2& GetFinalAmbientProbe() const { return m_FinalAmbientProbe; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    int GetDefaultReflectionMode() const { return m_DefaultReflectionMode; }
    int GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    int GetReflectionBounces() const { return m_ReflectionBounces; }

    // Resolved references; null for none or a dangling one.
    Object* GetSkyboxMaterial() const;
    Texture2D* GetDefaultSpotCookie() const;
    Texture2D* GetHaloTexture() const;
    Cubemap* GetCustomReflection() const;
    Cubemap* GetGeneratedSkyboxReflection() const;
    // The ID getters make no lookup, so a nonzero result may belong to an object that is gone; the
    // pointer getters return null in that case.
    int GetSkyboxMaterialInstanceID() const { return m_SkyboxMaterial.GetInstanceID(); }
    int GetSpotCookieInstanceID() const { return m_SpotCookie.GetInstanceID(); }
    int GetSunInstanceID() const { return m_Sun.GetInstanceID(); }
    // m_Sun when it resolves to a component, else the light manager's main
    // directional light; may be null.
    Quelt::Component* GetSun() const;
    bool IsAmbientFromSkybox() const;

    void SetUseFog(bool fog);
    void SetUseFogNoDirty(bool fog) { SetUseFog(fog); }
    void SetFogMode(int mode);
    void SetFogColor(const ColorRGBAf& colour);
    void SetFogDensity(float density);
    void SetLinearFogStart(float start);
    void SetLinearFogEnd(float end);
    void SetAmbientSkyColor(const ColorRGBAf& colour);
    void SetAmbientEquatorColor(const ColorRGBAf& colour);
    void SetAmbientGroundColor(const ColorRGBAf& colour);
    void SetAmbientIntensity(float intensity);
    void SetAmbientMode(int mode);
    void SetAmbientLightOld(const ColorRGBAf& colour);
    // Only a change of more than 1e-5 in some coefficient is taken.
    void SetAmbientProbe(const SphericalHarmonicsL2& probe);
    void SetHaloStrength(float strength);
    void SetFlareStrength(float strength);
    void SetFlareFadeSpeed(float speed);
    void SetDefaultReflectionMode(int mode);
    void SetCustomReflection(Cubemap* cubemap);
    void SetGeneratedSkyboxReflection(Cubemap* cubemap);
    void SetReflectionIntensity(float intensity);
    void SetSkyboxMaterial(Object* material);
    void SetReflectionBounces(int bounces);
    void SetDefaultReflectionResolution(int resolution);
    // Stores the ID without a class check; GetSun decides at each call whether it is usable.
    void SetSun(Object* light) { m_Sun.SetInstanceID(light != nullptr ? light->GetInstanceID() : 0); }
    void SetHaloTexture(Texture2D* texture) { m_HaloTexture = texture; }

    // The text is ignored.
    void CleanupGeneratedSkyboxReflection(const char* reason);
    void ApplyLightChanges(int updateType);

    // Global state; see RenderSettingsGlobalState.cpp.
    float CalcFogFactor(float distance) const;
    ColorRGBAf GetFlatAmbientColor() const;
    ColorRGBAf GetFFAmbientDeviceColor() const;
    void SetupAmbient() const;
    // Can replace the stored probe, whereas UpdateFinalAmbientProbe only reads it.
    // UpdateGlobalState does not run this, so a new sky needs its own call.
    void CalculateAmbientProbeFromSkybox();
    void UpdateGlobalState();

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    void ApplyFogParams();
    void UpdateFinalAmbientProbe();
    void ApplyHaloTexture();
    void UpdateDefaultReflection();
    void AfterBackwardsCompatibleRead(bool atMost1, bool atMost4, bool atMost5);

    // The three colours are gamma-encoded and pass through GammaToLinearColor before linear use.
    // Flat mode takes the sky colour alone.
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    // Input to the final probe, set by SetAmbientProbe or captured from the skybox. A captured
    // probe already has the intensity in it.
    SphericalHarmonicsL2 m_AmbientProbe;
    // Multiplies the gamma colours before they are made linear, so doubling it can more than
    // double the brightness in linear light.
    float m_AmbientIntensity;
    int m_AmbientMode;
    // Derived and not serialised: UpdateFinalAmbientProbe must run after a change to its inputs,
    // or this goes stale.
    SphericalHarmonicsL2 m_FinalAmbientProbe;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    bool m_Fog;
    // Kept while m_Fog is off, so switching fog back on brings back the same mode.
    int m_FogMode;
    ColorRGBAf m_FogColor;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    // Limited to the range 0 to 1 by CheckConsistency, not by its setter.
    float m_FogDensity;
    // UpdateGlobalState replaces a cookie that does not resolve and writes the result back here,
    // so this serialised value can change on load.
    PPtr<Texture2D> m_SpotCookie;
    // When this does not resolve, ApplyHaloTexture uses the built-in texture and, unlike with the
    // cookie, leaves the field as it is.
    PPtr<Texture2D> m_HaloTexture;
    PPtr<MaterialReference> m_SkyboxMaterial;
    float m_ReflectionIntensity;
    int m_DefaultReflectionMode;
    int m_DefaultReflectionResolution;
    int m_ReflectionBounces;
    PPtr<Cubemap> m_CustomReflection;
    // Feeds the default reflection in skybox mode and is cleared when the skybox material goes.
    PPtr<Cubemap> m_GeneratedSkyboxReflection;
    PPtr<LightReference> m_Sun;
};

// The active scene's settings (slot 24), or null.
RenderSettings* GetRenderSettingsPtr();

// How the skybox's ambient probe is computed, installed by the realtime GI
// module: fills the probe (scaled by the intensity); false when the skybox
// could not be rendered. Without it no skybox probe is computed.
typedef bool SkyboxAmbientProbeFunction(Object& skyboxMaterial, SphericalHarmonicsL2& probe, float intensity);
void SetSkyboxAmbientProbeFunction(SkyboxAmbientProbeFunction* function);

// The order of these calls is the order of the fields in sequential data. Adding, moving or
// retyping a field changes that layout; where the meaning of stored values changes, raise the
// version and add a conversion to AfterBackwardsCompatibleRead.
template <class TransferFunction> void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Fog, "m_Fog", kSettingFieldFlag);
    // The bool before this is narrower than the fields that follow, so the stream is padded here;
    // reader and writer must do this at the same point.
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", kSettingFieldFlag);
    transfer.Transfer(m_FogMode, "m_FogMode", kSettingFieldFlag);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kSettingFieldFlag);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kSettingFieldFlag);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kSettingFieldFlag);
    transfer.Transfer(m_AmbientSkyColor, "m_AmbientSkyColor");
    transfer.Transfer(m_AmbientEquatorColor, "m_AmbientEquatorColor");
    transfer.Transfer(m_AmbientGroundColor, "m_AmbientGroundColor");
    transfer.Transfer(m_AmbientIntensity, "m_AmbientIntensity");
    transfer.Transfer(m_AmbientMode, "m_AmbientMode");
    transfer.Align();
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kSettingFieldFlag);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_FlareFadeSpeed, "m_FlareFadeSpeed");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
    transfer.Transfer(m_DefaultReflectionMode, "m_DefaultReflectionMode");
    transfer.Transfer(m_DefaultReflectionResolution, "m_DefaultReflectionResolution");
    transfer.Transfer(m_ReflectionBounces, "m_ReflectionBounces");
    transfer.Transfer(m_ReflectionIntensity, "m_ReflectionIntensity");
    transfer.Transfer(m_CustomReflection, "m_CustomReflection", kSettingFieldFlag);
    transfer.Transfer(m_AmbientProbe, "m_AmbientProbe");
    transfer.Transfer(m_GeneratedSkyboxReflection, "m_GeneratedSkyboxReflection", kSettingFieldFlag);
    transfer.Transfer(m_Sun, "m_Sun");
    // Only the tolerant reader meets older data.
    if (transfer.IsReadingBackwardsCompatible())
    {
        // This read must come before the conversion, which copies the sky colour to the other two.
        // It replaces what the m_AmbientSkyColor read left there.
        if (transfer.IsVersionSmallerOrEqual(1))
            transfer.Transfer(m_AmbientSkyColor, "m_AmbientLight");
        // The version tests are made here so that the conversion itself can be an ordinary
        // function outside the template.
        AfterBackwardsCompatibleRead(transfer.IsVersionSmallerOrEqual(1), transfer.IsVersionSmallerOrEqual(4),
                                     transfer.IsVersionSmallerOrEqual(5));
    }
}
