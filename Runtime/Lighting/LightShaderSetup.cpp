/*
 * Turns lights into the named built-in vectors, the light matrix, the texture property and the
 * keyword bits that a shader pass reads. Vertex lights, given as active records or as components,
 * are first copied into a local array of LightShaderRecord and then written in view space by
 * SetupVertexLightParams. The forward base and add passes work from SharedLightData and write
 * world-space positions. Built-in values outlive a call, so a step that skips a write leaves the
 * previous light's value in place. Both paths write the first quelt_LightColor slots, so the later
 * call decides them.
 */
#include "Runtime/Lighting/LightShaderSetup.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/ForwardLightBlock.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTargetServices.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// The first five built-in keywords, in registration order.
enum
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4
};
// "VERTEXLIGHT_ON" in the built-in registration order.
const int kVertexLightOnKeyword = 24;

void ClearLightTypeKeywords(ShaderPassContext& context)
{
    for (int k = kLightKeywordSpot; k <= kLightKeywordPointCookie; ++k)
        context.keywords.Disable(k);
}

void SetIndexed(const char* prefix, size_t i, const Vector4f& value)
{
    char name[48];
    std::snprintf(name, sizeof(name), "%s%zu", prefix, i);
    SetBuiltinVectorByName(name, value);
}
} // namespace

void SetLightTypeKeywords(const SharedLightData& light, ShaderPassContext& context)
{
    ClearLightTypeKeywords(context);
    switch (light.m_Type)
    {
    // A spot light has one keyword with or without a cookie, since SetupLightColorAndCookie falls
    // back to a default cookie for it.
    case kLightSpot:
        context.keywords.Enable(kLightKeywordSpot);
        break;
    case kLightDirectional:
        context.keywords.Enable(light.m_HasCookie ? kLightKeywordDirectionalCookie : kLightKeywordDirectional);
        break;
    case kLightPoint:
        context.keywords.Enable(light.m_HasCookie ? kLightKeywordPointCookie : kLightKeywordPoint);
        break;
    default:
        break;
    }
}

void SetupVertexLightParams(size_t count, const LightShaderRecord* records, ShaderPassContext& context)
{
    const size_t n = std::min<size_t>(count, 8);
    const Matrix4x4f view = IsGfxDeviceCreated() ? GetGfxDevice().GetViewMatrix() : Matrix4x4f::identity;
    bool anySpot = false, anyLocal = false;
    for (size_t i = 0; i < n; ++i)
    {
        const LightShaderRecord& r = records[i];
        SetIndexed("quelt_LightColor", i, Vector4f(r.color.r, r.color.g, r.color.b, r.color.a));
        const Vector3f p(r.position.x, r.position.y, r.position.z);
        Vector4f position;
        // For a directional light the record's position holds the forward axis. Negating it gives
        // the direction towards the light, and w = 0 marks a direction: forward (0, 0, 1) under an
        // identity view becomes (0, 0, -1, 0).
        if (int(r.type) == kLightDirectional)
            position = Vector4f(-view.MultiplyVector3(p), 0.0f);
        else
        {
            position = Vector4f(view.MultiplyPoint3(p), 1.0f);
            anyLocal = true;
        }
        SetIndexed("quelt_LightPosition", i, position);
        const float range2 = r.range * r.range;
        // Directional and point records carry -1 here, so a positive angle is what identifies a
        // spot.
        if (r.spotAngle > 0.0f)
        {
            anySpot = true;
            const Vector3f d(r.spotDirection.x, r.spotDirection.y, r.spotDirection.z);
            SetIndexed("quelt_SpotDirection", i, Vector4f(-view.MultiplyVector3(d), 0.0f));
            // The stored angle is the full cone in degrees. x is the cosine of its half, y the
            // inverse of the span between the cosines of its quarter and its half: 60 degrees
            // gives 0.866 and 0.966, so y is about 10.
            const float a = r.spotAngle * kPI / 180.0f;
            const float cosHalf = std::cos(a * 0.5f);
            const float difference = std::cos(a * 0.25f) - cosHalf;
            // The check avoids a division by zero when the cone is so narrow that both cosines
            // round to the same float. A range of 10 gives z = 25 / 100 = 0.25 and w = 100.
            SetIndexed("quelt_LightAtten", i,
                       Vector4f(cosHalf, difference != 0.0f ? 1.0f / difference : 1.0f, 25.0f / range2, range2));
        }
        else
        {
            // No cosine lies below -1, so a cone test against x = -1 passes in every direction.
            SetIndexed("quelt_SpotDirection", i, Vector4f(0, 0, 1, 0));
            SetIndexed("quelt_LightAtten", i, Vector4f(-1.0f, 1.0f, 25.0f / range2, range2));
        }
    }
    // Black colours keep lights of an earlier call from adding to this one; the spot direction and
    // attenuation of these slots stay as they were.
    for (size_t i = n; i < 8; ++i)
    {
        SetIndexed("quelt_LightColor", i, Vector4f(0, 0, 0, 0));
        SetIndexed("quelt_LightPosition", i, Vector4f(0, 0, 1, 0));
    }
    SetBuiltinVectorByName("quelt_VertexLightParams", Vector4f(float(n), 0, 1, 0));
    // One keyword covers the whole set: a single spot among points selects the spot keyword, and
    // directional lights alone select none.
    ClearLightTypeKeywords(context);
    if (anySpot)
        context.keywords.Enable(kLightKeywordSpot);
    else if (anyLocal)
        context.keywords.Enable(kLightKeywordPoint);
}

void SetupVertexLightsFromActiveLights(size_t count, const ActiveLight* const* lights, ShaderPassContext& context)
{
    const size_t n = std::min<size_t>(count, 8);
    LightShaderRecord records[8];
    for (size_t i = 0; i < n; ++i)
    {
        records[i] = lights[i]->lightData->m_ShaderRecord;
        const float fade = lights[i]->visibilityFade;
        // Works on the local copy, so the shared record keeps its colour. Alpha is set to 1, not
        // faded.
        records[i].color =
            ColorRGBAf(records[i].color.r * fade, records[i].color.g * fade, records[i].color.b * fade, 1.0f);
    }
    SetupVertexLightParams(n, records, context);
}

void SetupVertexLightsFromLights(const Light* const* lights, size_t count, ShaderPassContext& context)
{
    if (const RenderSettings* settings = GetRenderSettingsPtr())
    {
        const ColorRGBAf ambient = settings->GetFFAmbientDeviceColor();
        SetBuiltinVectorByName("glstate_lightmodel_ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    }
    LightShaderRecord records[8];
    size_t n = 0;
    // The limit counts the lights taken, not the entries read, so nulls use up no slot.
    for (size_t i = 0; i < count && n < 8; ++i)
        if (lights[i] != nullptr)
            records[n++] = lights[i]->GetLightData().m_ShaderRecord;
    SetupVertexLightParams(n, records, context);
}

namespace
{
Vector4f ToVector(const ColorRGBAf& c, float scale)
{
    return Vector4f(c.r * scale, c.g * scale, c.b * scale, c.a * scale);
}

// (negated forward axis, 0) for a directional light, else (position, 1).
Vector4f WorldSpaceLightPosition(const SharedLightData& light)
{
    if (light.m_Type == kLightDirectional)
        return Vector4f(-light.m_LocalToWorld.GetAxisZ(), 0.0f);
    return Vector4f(light.m_LocalToWorld.GetPosition(), 1.0f);
}

void SetupLightMatrix(const SharedLightData& light)
{
    // A directional light without a cookie leaves the matrix as it was.
    Matrix4x4f matrix = GetBuiltinMatrixByName("_LightMatrix0");
    GetLightMatrix(light, matrix);
    SetBuiltinMatrixByName("_LightMatrix0", matrix);
}

void SetupPackedVertexLights(const ForwardLightBlock& block, ShaderPassContext& context)
{
    const int count = std::clamp(block.vertexLightCount, 0, 4);
    if (count == 0)
    {
        // Only the keyword changes here; the packed vectors and colours keep what they held.
        context.keywords.Disable(kVertexLightOnKeyword);
        return;
    }
    // Light i is component i of each vector, so one vector holds all four x positions. Unused
    // slots stay at the origin with attenuation 1 and a black colour.
    Vector4f x(0, 0, 0, 0), y(0, 0, 0, 0), z(0, 0, 0, 0), atten(1, 1, 1, 1);
    Vector4f colors[4] = {};
    const ActiveLight* const* vertexLights = block.GetLights() + block.additionalLightCount;
    for (int i = 0; i < count; ++i)
    {
        const SharedLightData& light = *vertexLights[i]->lightData;
        float weight = 1.0f;
        // The first vertex light takes what the last pixel light's fade leaves over: a fade of 0.3
        // gives weight 0.7. With a single vertex light this branch wins and lastVertexLightFade is
        // not applied.
        if (i == 0 && block.lastPixelLightFade != 1.0f)
            weight = 1.0f - block.lastPixelLightFade;
        else if (i == count - 1)
            weight = block.lastVertexLightFade;
        const Vector3f p = light.m_LocalToWorld.GetPosition();
        x[i] = p.x;
        y[i] = p.y;
        z[i] = p.z;
        atten[i] = 25.0f / (light.m_Range * light.m_Range);
        colors[i] = ToVector(light.m_ShaderRecord.color, weight);
    }
    SetBuiltinVectorByName("quelt_4LightPosX0", x);
    SetBuiltinVectorByName("quelt_4LightPosY0", y);
    SetBuiltinVectorByName("quelt_4LightPosZ0", z);
    SetBuiltinVectorByName("quelt_4LightAtten0", atten);
    // The four colours go straight into consecutive entries of the device's table, which are slots
    // 0 to 3 of quelt_LightColor.
    if (IsGfxDeviceCreated())
        std::copy(colors, colors + 4, GetGfxDevice().GetBuiltinParamValues().vectors + kShaderVecLightColor0);
    context.keywords.Enable(kVertexLightOnKeyword);
}
} // namespace

void SetupLightColorAndCookie(const SharedLightData& light, float scale, ShaderPassContext& context)
{
    SetBuiltinVectorByName("_LightColor0", ToVector(light.m_ShaderRecord.color, scale));
    const Texture* texture = nullptr;
    switch (light.m_Type)
    {
    case kLightSpot:
        texture = light.GetCookie();
        // The default cookie comes from the render settings; without those a spot light ends up
        // with no texture.
        if (texture == nullptr)
            if (const RenderSettings* settings = GetRenderSettingsPtr())
                texture = settings->GetDefaultSpotCookie();
        break;
    case kLightDirectional:
        texture = light.GetCookie();
        break;
    case kLightPoint:
        texture = light.GetCookie();
        if (texture == nullptr)
            texture = GetAttenuationTexture();
        break;
    default:
        break;
    }
    // When no texture was found the property is not written, so one already in the sheet stays.
    if (texture != nullptr)
        context.properties.SetTexture(ShaderLang::FastPropertyName("_LightTexture0"), texture);
}

void SetupForwardBaseLights(const ForwardLightBlock& block, ShaderPassContext& context)
{
    SetupPackedVertexLights(block, context);
    if (block.mainLight == nullptr)
    {
        // The black colour alone cancels the main light; position, matrix and type keywords are
        // left untouched.
        SetBuiltinVectorByName("_LightColor0", Vector4f(0, 0, 0, 0));
        return;
    }
    const SharedLightData& light = *block.mainLight->lightData;
    // Written as a direction without a look at the type, so the block's main light is taken to be
    // directional.
    SetBuiltinVectorByName("_WorldSpaceLightPos0", Vector4f(-light.m_LocalToWorld.GetAxisZ(), 0.0f));
    SetupLightMatrix(light);
    SetLightTypeKeywords(light, context);
    SetupLightColorAndCookie(light, 1.0f, context);
}

void SetupForwardAddLight(const SharedLightData& light, float fade, ShaderPassContext& context)
{
    SetBuiltinVectorByName("_WorldSpaceLightPos0", WorldSpaceLightPosition(light));
    SetupLightMatrix(light);
    SetLightTypeKeywords(light, context);
    SetupLightColorAndCookie(light, fade, context);
}

void SetupLightScissorRect(const Rectf& lightRect, const Rectf& viewport, bool ignoreOrigin, GfxDevice& device)
{
    const float originX = ignoreOrigin ? 0.0f : viewport.x;
    const float originY = ignoreOrigin ? 0.0f : viewport.y;
    // Scaled to pixels first, then moved by the origin, and rounded last: x = 0.25 in a viewport
    // 400 wide that starts at 100 gives 0.25 × 400 + 100 = 200, or 100 with the origin ignored.
    const Rectf pixels(lightRect.x * viewport.width + originX, lightRect.y * viewport.height + originY,
                       lightRect.width * viewport.width, lightRect.height * viewport.height);
    device.SetScissorRect(RoundRectToInt(pixels));
}

void SetLightScissorEnabled(bool enabled, const RectInt& rect, GfxDevice& device)
{
    if (enabled)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}
