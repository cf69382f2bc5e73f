// The global shader state that the render settings produce: fog, ambient,
// the final ambient probe, halo and attenuation textures, the default
// reflection.
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"

#include <cmath>

namespace
{
// Null until a function is installed, and CalculateAmbientProbeFromSkybox then leaves the stored
// probe alone. Setting null again removes the function.
SkyboxAmbientProbeFunction* gSkyboxAmbientProbe = nullptr;

Vector4f ToVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

ColorRGBAf Scaled(const ColorRGBAf& c, float s)
{
    return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s);
}

// The settings hold gamma colours, so they are converted only when the active colour space is
// linear.
ColorRGBAf LinearisedInLinearSpace(const ColorRGBAf& c)
{
    return GetActiveColorSpace() == kLinearColorSpace ? GammaToLinearColor(c) : c;
}

ColorRGBAf Difference(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a);
}
} // namespace

void SetSkyboxAmbientProbeFunction(SkyboxAmbientProbeFunction* function)
{
    gSkyboxAmbientProbe = function;
}

void RenderSettings::ApplyFogParams()
{
    // Mode 0 stands for fog off. Every vector and keyword below is still written, so values from
    // earlier fog do not linger in the shared state.
    const int mode = m_Fog ? m_FogMode : 0;
    float density = 0.0f, start = 10000.0f, end = 20000.0f;
    Vector4f params(0.0f, 0.0f, 0.0f, 0.0f);
    if (mode != 0)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
        const float range = mode == kFogModeLinear ? end - start : 0.0f;
        // SetLinearFogEnd does not check its value, so start and end can be equal here; the
        // inverse is then 0 instead of a division by zero.
        const float inverse = std::fabs(range) > 0.0001f ? 1.0f / range : 0.0f;
        // 1/sqrt(ln 2) and 1/ln 2: the shaders use exp2.
        params = Vector4f(density * 1.2011224f, density * 1.442695f, 0.0f, 0.0f);
        if (mode == kFogModeLinear)
        {
            // With these two, distance * z + w falls from 1 at the start to 0 at the end. For
            // start 0 and end 300, z is -1/300 and w is 1, so distance 150 gives 0.5.
            params.z = -inverse;
            params.w = end * inverse;
        }
    }
    SetBuiltinVectorByName("quelt_FogStart", Vector4f(start, start, start, start));
    SetBuiltinVectorByName("quelt_FogEnd", Vector4f(end, end, end, end));
    SetBuiltinVectorByName("quelt_FogDensity", Vector4f(density, density, density, density));
    SetBuiltinVectorByName("quelt_FogParams", params);
    SetBuiltinVectorByName("quelt_FogColor", ToVector(LinearisedInLinearSpace(m_FogColor)));
    ShaderPassContext& context = CreateSharedPassContext();
    static const CachedShaderKeyword fogLinear("FOG_LINEAR"), fogExp("FOG_EXP"), fogExp2("FOG_EXP2");
    SetKeyword(context, fogLinear, mode == kFogModeLinear);
    SetKeyword(context, fogExp, mode == kFogModeExponential);
    SetKeyword(context, fogExp2, mode == kFogModeExponentialSquared);
}

float RenderSettings::CalcFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    // Follows the exponential squared curve from the density alone, with 0 for no fog and values
    // near 1 for full fog. Density 0.01 at distance 100 gives 1 - exp(-1), about 0.63.
    return 1.0f - std::exp(-(m_FogDensity * m_FogDensity * distance * distance));
}

ColorRGBAf RenderSettings::GetFlatAmbientColor() const
{
    return Scaled(m_AmbientSkyColor, m_AmbientIntensity);
}

ColorRGBAf RenderSettings::GetFFAmbientDeviceColor() const
{
    // Halving comes after the conversion, so it halves the final value in either colour space.
    return Scaled(LinearisedInLinearSpace(GetFlatAmbientColor()), 0.5f);
}

void RenderSettings::SetupAmbient() const
{
    SetBuiltinVectorByName("glstate_lightmodel_ambient", ToVector(GetFFAmbientDeviceColor()));
    // The intensity scales the gamma colour first and the conversion follows; the other order
    // would give a different brightness in linear space. The ambient setters do not upload these
    // vectors.
    SetBuiltinVectorByName("quelt_AmbientSky",
                           ToVector(LinearisedInLinearSpace(Scaled(m_AmbientSkyColor, m_AmbientIntensity))));
    SetBuiltinVectorByName("quelt_AmbientEquator",
                           ToVector(LinearisedInLinearSpace(Scaled(m_AmbientEquatorColor, m_AmbientIntensity))));
    SetBuiltinVectorByName("quelt_AmbientGround",
                           ToVector(LinearisedInLinearSpace(Scaled(m_AmbientGroundColor, m_AmbientIntensity))));
}

void RenderSettings::UpdateFinalAmbientProbe()
{
    // The stored probe is copied as it is, without m_AmbientIntensity, which the skybox capture
    // has already received.
    if (m_AmbientMode == kAmbientModeCustom || IsAmbientFromSkybox())
    {
        m_FinalAmbientProbe = m_AmbientProbe;
        return;
    }
    // The probe is built from linear values whatever the active colour space is.
    const ColorRGBAf sky = GammaToLinearColor(Scaled(m_AmbientSkyColor, m_AmbientIntensity));
    ColorRGBAf equator = GammaToLinearColor(Scaled(m_AmbientEquatorColor, m_AmbientIntensity));
    ColorRGBAf ground = GammaToLinearColor(Scaled(m_AmbientGroundColor, m_AmbientIntensity));
    // Skybox mode gets here only without a material and then acts like flat mode. With three equal
    // colours both directional terms are zero and just the constant one remains.
    if (m_AmbientMode == kAmbientModeFlat || m_AmbientMode == kAmbientModeSkybox)
        equator = ground = sky;
    m_FinalAmbientProbe.SetZero();
    // The equator is the base, and the sky and ground terms add only their difference from it.
    // Linear values of 0.6 for sky, 0.4 for equator and 0.1 for ground give a base of 0.4, +0.2
    // from above and -0.3 from below.
    m_FinalAmbientProbe.AddConstantTerm(equator);
    m_FinalAmbientProbe.AddDirectionalLight(Vector3f(0.0f, 1.0f, 0.0f), Difference(sky, equator));
    m_FinalAmbientProbe.AddDirectionalLight(Vector3f(0.0f, -1.0f, 0.0f), Difference(ground, equator));
}

void RenderSettings::CalculateAmbientProbeFromSkybox()
{
    Object* skybox = GetSkyboxMaterial();
    if (m_AmbientMode == kAmbientModeSkybox && skybox != nullptr && gSkyboxAmbientProbe != nullptr)
    {
        SphericalHarmonicsL2 probe;
        // A failed capture keeps the stored probe rather than storing zeros
        // over the baked one.
        if (gSkyboxAmbientProbe(*skybox, probe, m_AmbientIntensity))
        {
            bool same = true;
            for (int i = 0; i < SphericalHarmonicsL2::kFloatCount && same; ++i)
                same = std::fabs(probe[i] - m_AmbientProbe[i]) <= 1e-5f;
            if (same)
                return;
            m_AmbientProbe = probe;
        }
    }
    UpdateFinalAmbientProbe();
}

void RenderSettings::ApplyHaloTexture()
{
    Texture2D* halo = GetHaloTexture();
    // The leading :: picks the global function for the built-in texture; without it the name would
    // mean the member called above.
    CreateSharedPassContext().properties.SetTexture(ShaderLang::FastPropertyName("_HaloFalloff"),
                                                    halo != nullptr ? halo : ::GetHaloTexture());
}

void RenderSettings::UpdateDefaultReflection()
{
    ReflectionProbeManager* probes = GetReflectionProbeManagerPtr();
    if (probes == nullptr)
        return;
    probes->SetDefaultReflection(m_DefaultReflectionMode != kDefaultReflectionModeSkybox
                                     ? static_cast<const PPtrBase&>(m_CustomReflection)
                                     : static_cast<const PPtrBase&>(m_GeneratedSkyboxReflection),
                                 m_ReflectionIntensity);
}

void RenderSettings::UpdateGlobalState()
{
    ShaderPassContext& context = CreateSharedPassContext();
    context.properties.SetTexture(ShaderLang::FastPropertyName("_LightTextureB0"), GetAttenuationTexture());
    if (GetDefaultSpotCookie() == nullptr)
    {
        Object* soft = GetLightingServices().findBuiltinResource != nullptr
                           ? GetLightingServices().findBuiltinResource(ClassID(Texture2D), "Soft.psd")
                           : nullptr;
        m_SpotCookie.SetInstanceID(soft != nullptr ? soft->GetInstanceID() : 0);
    }
    // The setters run these same steps singly. A new kind of global state has to be added here
    // too, or it is missed after a load or a scene change.
    UpdateFinalAmbientProbe();
    ApplyFogParams();
    ApplyHaloTexture();
    ApplyLightChanges(kLightsUpdateHaloAndFlare);
    UpdateDefaultReflection();
}
