// The keywords, textures and decode values that describe a renderer's
// lightmaps to the shaders.
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Does nothing without a graphics device or for a name that is not a built-in texture, so callers
// needn't check. The names have to be initialised before the lookup.
void AssignBuiltinTexture(const char* name, TextureID id)
{
    int index = -1;
    InitBuiltinParamNames();
    if (!IsGfxDeviceCreated() || !IsBuiltinTexParam(name, index))
        return;
    AssignTexturePropertyChecked(GetGfxDevice().GetBuiltinParamValues().textures[index], id, 2, name);
}

// Turns one keyword of a group on and the rest off, so a variant left on by the previous renderer
// can't stay active beside the new one.
void SetExclusive(ShaderPassContext& context, const CachedShaderKeyword* keywords, int count, int chosen)
{
    for (int i = 0; i < count; ++i)
        SetKeyword(context, keywords[i], i == chosen);
}

// Set for every renderer of every frame: the indices are kept.
const CachedShaderKeyword kDirectionalKeywords[3] = {CachedShaderKeyword("DIRLIGHTMAP_OFF"),
                                                     CachedShaderKeyword("DIRLIGHTMAP_COMBINED"),
                                                     CachedShaderKeyword("DIRLIGHTMAP_SEPARATE")};
// Position 0 is off and 1 is on, here and in the realtime pair, which is why callers pass 0 or 1
// as the chosen entry.
const CachedShaderKeyword kStaticKeywords[2] = {CachedShaderKeyword("LIGHTMAP_OFF"),
                                                CachedShaderKeyword("LIGHTMAP_ON")};
const CachedShaderKeyword kRealtimeKeywords[2] = {CachedShaderKeyword("DYNAMICLIGHTMAP_OFF"),
                                                  CachedShaderKeyword("DYNAMICLIGHTMAP_ON")};
} // namespace

// The first lightmap speaks for the whole set: its usage mode picks the decode values for every
// renderer.
Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    if (!m_Lightmaps.empty())
    {
        Object* object = PPtrBase::Dereference(m_Lightmaps[0].m_Lightmap.GetInstanceID());
        // The reference may resolve to nothing or to another kind of texture. Both fall through to
        // the default at the end, as an empty array does.
        if (object != nullptr && object->IsDerivedFrom(ClassID(Texture2D)))
        {
            const Texture2D& lightmap = *static_cast<Texture2D*>(object);
            // Linear decoding needs both a linear project and a texture whose stored colour space
            // is not 0.
            const bool linear = GetActiveColorSpace() == kLinearColorSpace && lightmap.GetStoredColorSpace() != 0;
            return GetTextureHDRDecodeValues(lightmap.GetUsageMode(), linear);
        }
    }
    return GetTextureHDRDecodeValues(0, false);
}

// The second component, 0.45454547, is 1/2.2; linear space uses 1 there.
Vector4f LightmapSettings::GetDynamicLightmapDecodeValues() const
{
    return GetActiveColorSpace() == kGammaColorSpace ? Vector4f(5.0f, 0.45454547f, 0.0f, 0.0f)
                                                     : Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
}

void LightmapSettings::SetupLightmapDecodeValues(ShaderPassContext& context) const
{
    // Set for every forward pass of every frame: the names are interned once.
    static const ShaderLang::FastPropertyName lightmapHDR("quelt_Lightmap_HDR");
    static const ShaderLang::FastPropertyName dynamicLightmapHDR("quelt_DynamicLightmap_HDR");
    context.properties.SetVector(lightmapHDR, GetLightmapDecodeValues());
    context.properties.SetVector(dynamicLightmapHDR, GetDynamicLightmapDecodeValues());
}

void LightmapSettings::SetupLightmapShaderState(LightmapIndices indices, ShaderPassContext& context) const
{
    // The two tests differ: a static index is absent from the first reserved value upwards, a
    // realtime index just at 0xFFFF.
    const bool hasStatic = indices.index[kStaticLightmap] < kFirstReservedLightmapIndex;
    const bool hasRealtime = indices.index[kDynamicLightmap] != 0xFFFF;
    // With no lightmap at all the directional group is switched off too, whatever the mode is.
    if (!hasStatic && !hasRealtime)
    {
        SetExclusive(context, kDirectionalKeywords, 3, 0);
        SetExclusive(context, kStaticKeywords, 2, 0);
        SetExclusive(context, kRealtimeKeywords, 2, 0);
        return;
    }
    // Modes 0, 1 and 2 match the positions of the OFF, COMBINED and SEPARATE keywords. Another
    // value, such as 7, falls back to 0.
    SetExclusive(context, kDirectionalKeywords, 3, m_LightmapsMode == 1 || m_LightmapsMode == 2 ? m_LightmapsMode : 0);
    if (hasStatic)
        SetStaticLightmapTextures(indices.index[kStaticLightmap], context);
    else
        SetExclusive(context, kStaticKeywords, 2, 0);
    if (hasRealtime)
        SetRealtimeLightmapTextures(indices.index[kDynamicLightmap], context);
    else
        SetExclusive(context, kRealtimeKeywords, 2, 0);
}

void LightmapSettings::SetStaticLightmapTextures(uint32_t index, ShaderPassContext& context) const
{
    // An index past the end yields empty ids, which are still assigned below so that the previous
    // renderer's textures don't remain bound. With 2 lightmaps, index 40 gives LIGHTMAP_ON and no
    // texture.
    const LightmapTextureIDs ids =
        index < m_LightmapTextureIDs.size() ? m_LightmapTextureIDs[index] : LightmapTextureIDs();
    SetExclusive(context, kStaticKeywords, 2, 1);
    AssignBuiltinTexture("quelt_Lightmap", ids.lightmap);
    AssignBuiltinTexture("quelt_LightmapInd", ids.companion);
}

void LightmapSettings::SetRealtimeLightmapTextures(uint32_t index, ShaderPassContext& context) const
{
    const RealtimeLightmapTextureIDs ids =
        index < m_RealtimeTextureIDs.size() ? m_RealtimeTextureIDs[index] : RealtimeLightmapTextureIDs();
    SetExclusive(context, kRealtimeKeywords, 2, 1);
    AssignBuiltinTexture("quelt_DynamicLightmap", ids.lightmap);
    // Directionality is bound for any mode but 0, and the normal texture for mode 2 alone. In
    // other modes these slots keep what they held.
    if (m_LightmapsMode != 0)
        AssignBuiltinTexture("quelt_DynamicDirectionality", ids.directionality);
    if (m_LightmapsMode == 2)
        AssignBuiltinTexture("quelt_DynamicNormal", ids.normal);
}
