/*
 * Carries shadow records, one per light, through a loop call in a fixed order.
 * AddShadowReceiverBounds collects receiver boxes, PrepareForwardShadowMaps links records to a
 * cached map or a job, RenderForwardShadowMap turns either into the record's texture and matrix,
 * and ReleaseForwardShadowedLights drops jobs and temporary masks at the end.
 * SetupShadowReceiverProperties writes into the device's shared builtin values, so the inputs of
 * the light set up last stay in force. Lookup and insertion in the cache both use the light's
 * owner instance ID as the key.
 */
#include "Runtime/Rendering/ForwardShadows.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightShaderSetup.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Rendering/ScreenSpaceShadows.h"
#include "Runtime/Rendering/ShadowMapRendering.h"
#include "Runtime/Rendering/ShadowSupport.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

#include <limits>

namespace
{
void SetReceiverVector(BuiltinShaderParamValues& values, const char* name, const Vector4f& value)
{
    int index = -1;
    // A name that is not a builtin vector is skipped without an error.
    if (IsBuiltinVectorParam(name, index) && index >= 0)
        values.vectors[index] = value;
}

void WidenReceiverBounds(MinMaxAABB& box)
{
    // Gives flat receivers a volume: a ground plane with y from 0 to 0 becomes -0.01 to 0.01. A
    // box that is still empty (infinite and inverted) stays empty, since infinity minus 0.01 is
    // infinity.
    const Vector3f margin(0.01f, 0.01f, 0.01f);
    box.m_Min = box.m_Min - margin;
    box.m_Max = box.m_Max + margin;
}

void FindOrSchedule(ForwardShadowedLight& record, const CullResults& results, ShadowMapCache& cache, bool isMain)
{
    const SharedLightData* light = record.m_Light != nullptr ? record.m_Light->lightData : nullptr;
    if (light == nullptr)
        return;
    record.m_Cached = cache.Find(light->m_OwnerInstanceID);
    // Bounds matter only for a map still to be rendered, so they are widened just here; a cached
    // map is taken as it is.
    if (record.m_Cached == nullptr)
    {
        WidenReceiverBounds(record.m_ReceiverBounds);
        record.m_Job = ScheduleShadowMapJob(results, *record.m_Light, record.m_ReceiverBounds);
        return;
    }
    record.m_Texture = record.m_Cached->m_ShadowMap;
    // The main light's matrix is not set here; RenderForwardShadowMap fills it from the same
    // cached entry.
    if (!isMain)
        record.m_WorldToShadow = record.m_Cached->m_WorldToShadow[0];
}
} // namespace

ForwardShadowedLight::ForwardShadowedLight()
{
    // An inverted box is the neutral start for growing: the first point encapsulated becomes both
    // minimum and maximum.
    const float inf = std::numeric_limits<float>::infinity();
    m_ReceiverBounds = MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

void AddShadowReceiverBounds(const AABB& bounds, const ActiveLight& light, const Matrix4x4f& worldToCamera,
                             float shadowDistance, ForwardShadowedLights& others)
{
    // Records are matched by the address of the ActiveLight, so the lights must stay in place
    // while bounds are gathered. A light that already has a record skips the distance test below.
    for (ForwardShadowedLight& record : others)
        if (record.m_Light == &light)
        {
            record.m_ReceiverBounds.Encapsulate(bounds.GetMin());
            record.m_ReceiverBounds.Encapsulate(bounds.GetMax());
            return;
        }
    if (light.lightData != nullptr && light.lightData->m_Type != kLightDirectional)
    {
        const Vector3f p = light.lightData->m_LocalToWorld.GetPosition();
        // View space looks down negative z, so the negated third row gives a depth that is
        // positive in front of the camera. A light at depth 60 with range 15 starts at 45 and is
        // dropped for a shadow distance of 40; with range 20 it starts at exactly 40 and is kept.
        const float viewDepth = -(worldToCamera.Get(2, 0) * p.x + worldToCamera.Get(2, 1) * p.y +
                                  worldToCamera.Get(2, 2) * p.z + worldToCamera.Get(2, 3));
        if (viewDepth - light.lightData->m_Range > shadowDistance)
            return;
    }
    // Capacity doubles (1, 2, 4, 8), which keeps repeated adding cheap. Growth can move the
    // records, so pointers to them must not be held across calls.
    if (others.size() == others.capacity())
        others.reserve(std::max<size_t>(1, others.capacity() * 2));
    ForwardShadowedLight& record = others.emplace_back();
    record.m_Light = &light;
    record.m_ReceiverBounds = MinMaxAABB(bounds.GetMin(), bounds.GetMax());
}

bool PrepareForwardShadowMaps(ForwardShadowedLight* main, ForwardShadowedLights& others, const CullResults& results,
                              ShadowMapCache& cache)
{
    if (main != nullptr)
        FindOrSchedule(*main, results, cache, true);
    for (ForwardShadowedLight& record : others)
        FindOrSchedule(record, results, cache, false);
    // The job pointer is tested too because scheduling may yield none. Only the main light is
    // reported; other lights left with neither are skipped in RenderForwardShadowMap.
    return main != nullptr && (main->m_Cached != nullptr || main->m_Job != nullptr);
}

void SetupShadowReceiverProperties(const SharedLightData& light, RenderTexture* texture,
                                   const Matrix4x4f& worldToShadow, const ShadowReceiverSetup& receiver,
                                   ShaderPassContext& context)
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    int matrix = -1;
    if (IsBuiltinMatrixParam("_World2Shadow", matrix) && matrix >= 0)
        values.matrices[matrix] = worldToShadow;
    context.properties.SetTexture(ShaderLang::FastPropertyName("_ShadowMapTexture"), texture);
    if (light.m_Type == kLightPoint)
    {
        const Vector3f p = light.m_LocalToWorld.GetPosition();
        // The fourth component is the reciprocal of the range: range 10 gives 0.1.
        SetReceiverVector(values, "_LightPositionRange", Vector4f(p.x, p.y, p.z, 1.0f / light.m_Range));
    }
    // Without a camera the fade values keep what an earlier light wrote.
    if (receiver.camera != nullptr)
    {
        const Vector4f data = CalculateLightShadowData(*receiver.camera, light.m_Shadows.m_Strength,
                                                       receiver.shadowDistance, receiver.fadeRadius);
        SetReceiverVector(values, "quelt_LightmapFade", data);
        SetReceiverVector(values, "_LightShadowData", data);
    }
    // The texture binding above is made even for null, but the offsets divide by the texture's
    // size and need a real one.
    if (texture == nullptr)
        return;
    // Half a texel each way: a 1024 by 512 map gives c = 0.00048828125 and e = 0.0009765625. The
    // four offsets are the corners of a one-texel square around the sample point.
    const float c = 0.5f / float(texture->GetGLWidth());
    const float e = 0.5f / float(texture->GetGLHeight());
    SetReceiverVector(values, "_ShadowOffsets0", Vector4f(-c, -e, 0, 0));
    SetReceiverVector(values, "_ShadowOffsets1", Vector4f(c, -e, 0, 0));
    SetReceiverVector(values, "_ShadowOffsets2", Vector4f(-c, e, 0, 0));
    SetReceiverVector(values, "_ShadowOffsets3", Vector4f(c, e, 0, 0));
}

RenderTexture* CollectForwardScreenSpaceShadows(const CachedShadowMap& entry, const SharedLightData& light,
                                                bool softShadows, const ShadowReceiverSetup& receiver,
                                                ShaderPassContext& context)
{
    (void)softShadows;
    // The camera must not be null here; RenderForwardShadowMap checks that before calling. The
    // cast is needed because setting up a render works on a non-const camera.
    Camera& camera = *const_cast<Camera*>(receiver.camera);
    camera.SetupRender(camera.ExtractCameraRenderingParams(), 0);
    SetupShadowReceiverProperties(light, entry.m_ShadowMap, entry.m_WorldToShadow[0], receiver, context);
    SetCascadeShaderParameters(entry.m_WorldToShadow, entry.m_CascadeCount, entry.m_SplitDistances,
                               entry.m_SplitSpheres, context);
    SetupLightColorAndCookie(light, 1.0f, context);
    return CollectScreenSpaceShadows(camera, light, entry.m_ShadowMap, light.m_Shadows.m_Type, context);
}

void RenderForwardShadowMap(ForwardShadowedLight& record, bool softShadows, const RenderLoop& loop,
                            const ShadowReceiverSetup& receiver, ShadowMapCache& cache, ShaderPassContext& context)
{
    if (record.m_Light == nullptr || record.m_Light->lightData == nullptr || receiver.camera == nullptr)
        return;
    const SharedLightData& light = *record.m_Light->lightData;
    Camera& camera = *const_cast<Camera*>(receiver.camera);
    SetShadowKeywords(context, light.m_Type, light.m_Shadows.m_Type, false, softShadows);
    GetGfxDevice().SetViewMatrix(loop.m_WorldToCameraMatrix);
    const bool stereo = camera.GetStereoEnabled();
    // Works on a copy, so swapping in a mask further down does not touch the entry held by the
    // cache.
    CachedShadowMap entry;
    if (record.m_Cached != nullptr)
        entry = *record.m_Cached;
    else if (record.m_Job != nullptr)
    {
        // For stereo the camera's matrices are saved around the shadow pass, so the eye being
        // rendered continues with its own.
        Camera::MatrixState saved;
        if (stereo)
            camera.SaveMatrixState(saved);
        ShadowMapJob& job = *record.m_Job;
        entry.m_ShadowMap = RenderShadowMap(job, context);
        // Matrices, spheres and distances are copied by value because the entry may outlive the
        // job, which is released at the end of the call. All slots are copied, whatever the
        // cascade count.
        for (int i = 0; i < 4; ++i)
        {
            entry.m_WorldToShadow[i] = job.splits.m_WorldToShadow[i];
            entry.m_SplitSpheres[i] = job.splits.m_SplitSphereCentersAndSquaredRadii[i];
        }
        for (int i = 0; i < 5; ++i)
            entry.m_SplitDistances[i] = job.splits.m_SplitDistances[i];
        entry.m_CascadeCount = job.splits.m_CascadeCount;
        if (stereo)
            camera.RestoreMatrixState(saved);
    }
    else
        return;
    record.m_Texture = entry.m_ShadowMap;
    record.m_WorldToShadow = entry.m_WorldToShadow[0];
    record.m_ReleaseTexture = false;
    const bool screenSpace = GetRenderQualityValues().useScreenSpaceShadows && record.m_Texture != nullptr &&
                             light.m_Type == kLightDirectional;
    if (screenSpace)
    {
        // A cached entry of a non-stereo camera already holds the finished mask, stored by the
        // branch below, so collecting again would treat a mask as a depth map. With stereo the
        // cache keeps the plain map and a mask is built on every call.
        if (record.m_Cached == nullptr || stereo)
        {
            SetShadowKeywords(context, kLightDirectional, light.m_Shadows.m_Type, false, softShadows);
            record.m_Texture = CollectForwardScreenSpaceShadows(entry, light, softShadows, receiver, context);
            // A stereo mask stays out of the cache and is marked for return to the pool. Otherwise
            // the mask replaces the map in the entry and is cached with it.
            if (stereo)
                record.m_ReleaseTexture = record.m_Texture != nullptr;
            else
                entry.m_ShadowMap = record.m_Texture;
        }
    }
    else
        SetShadowsOffKeywords(context);
    // Only a newly rendered result is inserted. A null texture is not cached, so the next lookup
    // does not find an empty entry.
    if (record.m_Cached == nullptr && entry.m_ShadowMap != nullptr)
        cache.Insert(entry, light.m_OwnerInstanceID);
}

void ReleaseForwardShadowedLights(ForwardShadowedLight* main, ForwardShadowedLights& others, bool stereo)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    auto release = [&](ForwardShadowedLight& record)
    {
        if (stereo && record.m_ReleaseTexture && record.m_Texture != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(record.m_Texture);
        // Clearing the flag and the job pointer makes a second call on the same record do nothing.
        record.m_ReleaseTexture = false;
        if (record.m_Job != nullptr)
        {
            record.m_Job->Release();
            record.m_Job = nullptr;
        }
    };
    if (main != nullptr)
        release(*main);
    for (ForwardShadowedLight& record : others)
        release(record);
}
