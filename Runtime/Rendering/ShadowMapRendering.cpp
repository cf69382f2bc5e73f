/*
 * Builds a light's shadow map in three stages. ScheduleShadowMapJob gathers the casters into a
 * job, picks a format and a size that fit the memory budget and starts the matrix work.
 * CalculateShadowMatricesJob, on a worker when there is a job queue, filters the casters, lists
 * their draws and computes the light's matrices. RenderShadowMap takes a temporary texture, waits
 * for that work and has RenderShadowMapOnDevice clear the target and draw the sorted casters per
 * cube face, cascade or spot view. The job carries the state between the stages, so what the
 * worker writes may be read only after its fence was waited for.
 */
#include "Runtime/Rendering/ShadowMapRendering.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderEventsContext.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/CullingFilters.h"
#include "Runtime/Rendering/ParallelSort.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodeBatcher.h"
#include "Runtime/Rendering/ShadowCasterCulling.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
TextureBytesFunc gShadowTextureBytes = nullptr;

const size_t kShadowSortStackEntries = 82;

// Smallest power of two not below x: 1080 gives 2048, 1024 stays 1024, zero or less gives 1. The
// bound at 1 << 30 ends the loop before the shift could overflow.
int ShadowNextPow2(int x)
{
    int p = 1;
    while (p < x && p < (1 << 30))
        p <<= 1;
    return p;
}

int ShadowBuiltinVector(const char* name)
{
    int index = -1;
    IsBuiltinVectorParam(name, index);
    return index;
}

// Returns a reference into the device's own values, so callers write through it, and
// RenderShadowCasters reads back the bias that RenderShadowMapOnDevice stored. Names without a
// builtin slot all share the scratch vector, where a write reaches no device value.
Vector4f& ShadowVector(GfxDevice& device, const char* name)
{
    static Vector4f scratch;
    const int index = ShadowBuiltinVector(name);
    return index >= 0 ? device.GetBuiltinParamValues().vectors[index] : scratch;
}

// Inverted infinities let the first point set both corners: growing by (2, 3, 4) gives a box with
// both corners there. Until then IsValidShadowBox returns false.
MinMaxAABB EmptyShadowBox()
{
    const float inf = std::numeric_limits<float>::infinity();
    return MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

bool IsValidShadowBox(const MinMaxAABB& box)
{
    return box.m_Min.x <= box.m_Max.x && box.m_Min.y <= box.m_Max.y && box.m_Min.z <= box.m_Max.z;
}

void GrowShadowBox(MinMaxAABB& box, const AABB& by)
{
    box.Encapsulate(by.GetMin());
    box.Encapsulate(by.GetMax());
}

// Whether the box lies at least partly on the positive side of every plane.
bool ShadowBoxInPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& n = planes[i].normal;
        // The box's half size along the normal. With normal (1, 0, 0), distance 0, centre x -3 and
        // half width 2 the sum is -1 and the box is outside; half width 3 gives 0 and passes.
        // Testing plane by plane can keep a box that is outside near a corner of the volume, which
        // costs a draw but loses no shadow.
        const float reach =
            std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y + std::fabs(n.z) * box.m_Extent.z;
        if (Dot(n, box.m_Center) + planes[i].distance + reach < 0.0f)
            return false;
    }
    return true;
}

int EffectiveShadowResolution(const SharedLightData& light)
{
    // A stored value out of range counts as the nearest valid one.
    return std::clamp(light.GetShadowResolution(), 0, 3);
}

// Normalizes each axis, so a scaled light transform alters neither distances nor the light
// direction taken from the Z axis. An axis too short to normalize becomes the matching unit axis.
Matrix4x4f LightMatrixWithoutScale(const Matrix4x4f& localToWorld)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.SetAxisX(NormalizeSafe(localToWorld.GetAxisX(), Vector3f(1, 0, 0)));
    m.SetAxisY(NormalizeSafe(localToWorld.GetAxisY(), Vector3f(0, 1, 0)));
    m.SetAxisZ(NormalizeSafe(localToWorld.GetAxisZ(), Vector3f(0, 0, 1)));
    m.SetPosition(localToWorld.GetPosition());
    return m;
}

// The per-type lists of renderers about to be drawn as casters.
void InvokeShadowCasterTypeCallbacks(const ShadowMapJob& job)
{
    // Has to run before the matrix job is scheduled, since that job rewrites the caster list.
    // CollectShadowCasters has not filtered yet, so a renderer reported here may still end up with
    // no draws.
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    for (int type = 0; type < GlobalCallbacks::kRendererTypeCount; ++type)
    {
        if (callbacks.willRenderShadowCasters[type].GetNumRegistered() == 0)
            continue;
        dynamic_array<BaseRenderer*> renderers(kMemTempAlloc);
        for (const ShadowCasterInfo& caster : job.casters)
        {
            BaseRenderer* renderer = job.nodes.GetNode(uint32_t(caster.nodeIndex)).renderer;
            if (renderer != nullptr && int(renderer->GetRendererType()) == type)
                renderers.push_back(renderer);
        }
        if (!renderers.empty())
            callbacks.willRenderShadowCasters[type].Invoke(renderers.data(), uint64_t(renderers.size()),
                                                           GetRenderManager().GetCurrentCamera());
    }
}

// Frees at once without looking at the reference count or the fence, so it is only for jobs that
// were never scheduled or, from Release, already waited for.
void DestroyShadowMapJob(ShadowMapJob* job)
{
    QUELT_DELETE(job, kMemTempJobAlloc);
}

// The directional light's cascades in their tiles (the job thread).
void CalculateDirectionalShadowMatrices(ShadowMapJob& job)
{
    const int count = job.splits.m_CascadeCount;
    GetCascadeGrid(count, job.columns, job.rows);
    job.tileWidth = job.width / job.columns;
    job.tileHeight = job.height / job.rows;
    ShadowFitInput input;
    input.cull = &job.cullData;
    input.splits = &job.splits;
    input.lightMatrix = job.lightMatrix;
    input.quality = job.quality;
    for (int i = 0; i < count; ++i)
    {
        ShadowCascadeInfo& cascade = job.cascades[i];
        cascade = ShadowCascadeInfo();
        cascade.m_Enabled =
            FitShadowCascade(input, i, job.tileWidth, job.tileHeight, job.receiverBounds, job.allCasterBounds, cascade);
        job.splits.m_WorldToShadow[i] = cascade.m_WorldToShadow;
        const Vector3f& c = cascade.m_SphereCenter;
        job.splits.m_SplitSphereCentersAndSquaredRadii[i] =
            Vector4f(c.x, c.y, c.z, cascade.m_SphereRadius * cascade.m_SphereRadius);
    }
    CullShadowCastersPerCascade(job.casters, job.cascades, count, job.lightMatrix, job.lightDirection, job.cullData,
                                job.splits, job.quality);
    int firstEnabled = -1;
    for (int i = 0; i < count; ++i)
    {
        if (job.cascades[i].m_Enabled)
        {
            // Multiplying on the left applies the tile transform after the cascade's own matrix,
            // which moves the result into that cascade's part of the map.
            job.splits.m_WorldToShadow[i] = GetCascadeTileMatrix(i, count) * job.splits.m_WorldToShadow[i];
            if (firstEnabled < 0)
                firstEnabled = i;
        }
        else
            job.splits.m_WorldToShadow[i] = Matrix4x4f::identity;
    }
    // Slots past the count and disabled ones borrow the first enabled cascade's matrix, so an
    // index that lands there still samples a drawn tile. With four cascades and only 1 and 2
    // enabled, 0 and 3 take the matrix of 1. With none enabled the last slot's matrix is used.
    const int source = firstEnabled >= 0 ? firstEnabled : kMaxShadowCascades - 1;
    for (int i = 0; i < kMaxShadowCascades; ++i)
        if (i >= count || !job.cascades[i].m_Enabled)
            job.splits.m_WorldToShadow[i] = job.splits.m_WorldToShadow[source];
}

const ChannelAssigns* ApplyCasterPass(ShaderLang::Pass& pass, SharedMaterialData* material, ShaderPassContext& context,
                                      Shader& shader)
{
    // The material's keywords are added for this pass alone. Unless the saved set goes back, one
    // caster's keywords would leak into later passes applied with this context.
    const ShaderKeywordSet saved = context.keywords;
    const ShaderPropertySheet* properties = nullptr;
    int stateHash = 0;
    if (material != nullptr)
    {
        context.keywords.words[0] |= material->keywords.words[0];
        context.keywords.words[1] |= material->keywords.words[1];
        properties = &material->properties;
        stateHash = int(material->stateKeyHash);
    }
    if (IsDrawListRecording())
        NoteDrawListPass(shader.GetName(), -1);
    const ChannelAssigns* channels = pass.ApplyPass(stateHash, properties, context, &shader);
    context.keywords = saved;
    return channels;
}

// The material part of the casters' sort keys: each distinct caster hash
// numbered from 1 in the order its first draw comes, so that draws with one
// caster state stay together while the order of the groups follows the
// casters, not the hash's value (which covers the caster pass's address and
// so changes from run to run and device to device). An open-addressed table
// of the hashes seen.
class CasterHashOrdinals
{
public:
    // Up to 64 draws the table lives on the stack.
    explicit CasterHashOrdinals(size_t draws) : m_Heap(kMemTempAlloc)
    {
        // Doubling keeps the size a power of two, as the mask needs, and at least twice the number
        // of draws, so probing meets a free slot. 64 draws fit in 128 slots; 65 need 256.
        size_t size = kStackSlots;
        while (size < draws * 2)
            size <<= 1;
        m_Slots = m_Stack;
        if (size > kStackSlots)
        {
            m_Heap.resize_initialized(size, Slot());
            m_Slots = m_Heap.data();
        }
        m_Mask = size - 1;
    }
    // Probes onwards from the multiplied hash until it meets the same hash or a free slot: hashes
    // A, B, A give 1, 2, 1. It relies on seeing no more distinct hashes than the draws given to
    // the constructor, because a full table would leave the loop without an end.
    uint32_t Of(uint32_t hash)
    {
        for (size_t i = (hash * 0x9E3779B1u) & m_Mask;; i = (i + 1) & m_Mask)
        {
            Slot& slot = m_Slots[i];
            if (slot.ordinal == 0)
            {
                slot.hash = hash;
                slot.ordinal = ++m_Count;
                return slot.ordinal;
            }
            if (slot.hash == hash)
                return slot.ordinal;
        }
    }

private:
    struct Slot
    {
        uint32_t hash = 0;
        // Zero marks a free slot, since ordinals start at 1; a hash of 0 is therefore an ordinary
        // value.
        uint32_t ordinal = 0;
    };
    static constexpr size_t kStackSlots = 128;
    Slot m_Stack[kStackSlots];
    dynamic_array<Slot> m_Heap;
    Slot* m_Slots = nullptr;
    size_t m_Mask = 0;
    uint32_t m_Count = 0;
};

struct ShadowSortLess
{
    bool operator()(const ShadowCasterSortEntry& a, const ShadowCasterSortEntry& b) const { return a.key < b.key; }
};

void SetShadowCameraMatrices(GfxDevice& device, const Matrix4x4f& projection, const Matrix4x4f& view)
{
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
}

// Depth 1 and white are the far end of the range, so texels that no caster covers hold the
// farthest distance, in depth maps and in cube maps that keep distance as colour.
void ClearShadowTarget(GfxDevice& device)
{
    device.Clear(kGfxClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
}
} // namespace

ShadowMapJob::ShadowMapJob(const ShaderPassContext& source) : context(kMemTempJobAlloc)
{
    context.CopyFrom(source);
    receiverBounds = EmptyShadowBox();
    allCasterBounds = EmptyShadowBox();
    for (int i = 0; i < 6; ++i)
        faces.view[i] = Matrix4x4f();
    faces.projection = Matrix4x4f();
    spotView = Matrix4x4f();
    spotProjection = Matrix4x4f();
}

void ShadowMapJob::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // The wait must come before the free: the matrix job writes into this object and may still be
    // running if the map was never rendered.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    WaitForJobGroupAndClear(fence);
    DestroyShadowMapJob(this);
}

void SetShadowTextureBytesFunc(TextureBytesFunc func)
{
    gShadowTextureBytes = func;
}

int64_t EstimateShadowMapKilobytes(int width, int height, int format, bool cube)
{
    return ComputeRenderTextureMemorySize(width, height, 1, format, kDepthFormat16, cube ? kTexDimCube : kTexDim2D,
                                          false) /
           1024;
}

// Returns -1 when the hardware cannot hold the map, and ScheduleShadowMapJob then gives the light
// no shadow. Only point lights can fail here, for want of cube map rendering or of a supported
// colour format.
int ChooseShadowMapFormat(int lightType, const GraphicsCaps& caps)
{
    if (lightType != kLightPoint)
        return caps.hasNativeShadowMap ? kRTFormatShadowMap : kRTFormatDepth;
    if (!caps.hasRenderToCubemap)
        return -1;
    // Cube maps keep distances in a colour format.
    if (caps.prefersShadowCubeDistance8Bit)
        return caps.supportsRenderTextureFormat[kRTFormatARGB32] ? kRTFormatARGB32 : -1;
    // The order is a preference: the first supported format wins.
    for (int candidate : {14, 12, 15})
        if (caps.supportsRenderTextureFormat[candidate])
            return candidate;
    return -1;
}

// Halves both sides until the estimate drops below 30 percent of the video memory left. With 1024
// MB and nothing used the limit is 314572 KB. If more is used than exists the budget is negative
// and the map shrinks until it fails. Width and height are changed in place even on failure.
bool FitShadowMapToBudget(int& width, int& height, int format, bool cube, float videoMemoryMB, int64_t usedBytes)
{
    const int64_t budget = int64_t(double(int64_t(videoMemoryMB * 1024.0f) - usedBytes / 1024) * 0.3);
    while (EstimateShadowMapKilobytes(width, height, format, cube) >= budget)
    {
        width /= 2;
        height /= 2;
        if (width < 5)
            return false;
        if (height <= 4)
            break;
    }
    return width > 4 && height > 4;
}

// Derives the side of the map from the light's size on screen, rounds it up to a power of two and
// then applies the shift. The cap comes last, so it also wins over the minimum.
int CalculateShadowMapSize(const ActiveLight& light, const ShadowCullData& cull, int sizeShift)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool roomy = caps.videoMemoryMB >= 480.0f;
    const float vw = cull.m_ViewWidth, vh = cull.m_ViewHeight;
    const float rw = light.screenRect[2], rh = light.screenRect[3];
    sizeShift = std::clamp(sizeShift, 0, 3);
    int size = 128;
    int cap = 128;
    int minimum = 16;
    switch (light.lightType)
    {
    case kLightDirectional:
        cap = std::min(roomy ? 4096 : 2048, caps.maxRenderTextureSize);
        // A 1920 by 1080 view gives 7296, rounded up to 8192; shift 2 makes that 2048. With shift
        // 0 the cap cuts 8192 to 4096, or to 2048 with less than 480 MB, and lower still if the
        // device's texture limit is smaller.
        size = ShadowNextPow2(int(float(int(std::max(vw, vh))) * 3.8f)) >> sizeShift;
        minimum = 32;
        break;
    case kLightSpot:
        cap = std::min(roomy ? 2048 : 1024, caps.maxRenderTextureSize);
        // The screen rectangle is in fractions of the view: 0.25 by 0.5 of 1920 by 1080 is 480 by
        // 540 pixels, doubled to 1080 and rounded up to 2048 before the shift.
        size = ShadowNextPow2(int(std::max(rh * vh, rw * vw) * 2.0f)) >> sizeShift;
        break;
    case kLightPoint:
        cap = std::min(roomy ? 1024 : 512, caps.maxCubeMapSize);
        size = ShadowNextPow2(int(std::max(rh * vh, rw * vw))) >> sizeShift;
        break;
    default:
        return 128;
    }
    return std::min(std::max(size, minimum), cap);
}

// Does the work that goes through renderers and callbacks on the calling thread and leaves the
// rest to the matrix job. Null means no shadow: an invalid receiver box, missing cull or light
// data, no casters, or no format or size that fits. The job keeps a pointer to the light, so the
// light must outlive it.
ShadowMapJob* ScheduleShadowMapJob(const CullResults& results, const ActiveLight& light,
                                   const MinMaxAABB& receiverBounds)
{
    if (!IsValidShadowBox(receiverBounds) || results.shadowCullData == nullptr || light.lightData == nullptr)
        return nullptr;
    const SharedLightData& data = *light.lightData;
    ShaderPassContext& shared = g_SharedPassContext != nullptr ? *g_SharedPassContext : CreateSharedPassContext();
    ShadowMapJob* job = QUELT_NEW(ShadowMapJob, kMemTempJobAlloc)(shared);
    job->cullData = *results.shadowCullData;
    job->light = &light;
    job->quality = GetRenderQualityValues();
    job->useScreenSpaceShadows = job->quality.useScreenSpaceShadows;
    SetupShadowSplits(job->cullData, data.m_Type, EffectiveShadowResolution(data), job->quality, job->splits);
    job->sizeShift = std::clamp(job->splits.m_SizeShift, 0, 3);

    ShadowCasterCullInfo* info = static_cast<ShadowCasterCullInfo*>(light.shadowCullData);
    if (info == nullptr)
    {
        // Nothing is scheduled until the end of this function, so the early exits free the job
        // directly instead of going through Release.
        DestroyShadowMapJob(job);
        return nullptr;
    }
    // The caster lists may still be being filled by the work behind this fence, so it has to
    // finish before they are read.
    WaitForJobGroupAndClear(info->m_Fence);
    const SceneCullingParameters& scene = results.sceneCullParameters;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // Listeners get the lists before they are counted, so what they leave there is what the job
    // takes over.
    if (callbacks.culledShadowCasters.GetNumRegistered() != 0)
        callbacks.culledShadowCasters.Invoke(info->m_Casters, scene.renderers);

    // Flatten the casters into the job's own node queue.
    size_t count = 0;
    // An upper bound for the reserve; null lists and negative sizes add nothing, and nodes skipped
    // below make the real number smaller.
    for (const IndexList& list : info->m_Casters)
        count += list.indices != nullptr ? size_t(std::max(list.size, 0)) : 0;
    if (count == 0)
    {
        DestroyShadowMapJob(job);
        return nullptr;
    }
    job->casters.reserve(count);
    for (int g = 0; g < kRendererGroupCount; ++g)
    {
        const IndexList& list = info->m_Casters[g];
        const RendererCullData& group = scene.renderers[g];
        for (int i = 0; i < list.size && list.indices != nullptr; ++i)
        {
            const int index = list.indices[i];
            if (index < 0 || size_t(index) >= group.count || group.nodes[index].renderer == nullptr)
                continue;
            RenderNodeFlattenArgs args;
            args.groupIndex = g;
            args.nodeIndex = index;
            args.overrideTag = job->cullData.m_ReplacementTag;
            const uint32_t node = group.nodes[index].renderer->AddAsRenderNode(job->nodes, args);
            if (node == kNoRenderNode)
                continue;
            ShadowCasterInfo caster;
            caster.worldAABB = group.bounds[index];
            caster.lodFade = GetLODFade(scene, group.nodes[index]);
            caster.nodeIndex = int(node);
            job->casters.push_back(caster);
        }
    }
    if (job->casters.empty())
    {
        DestroyShadowMapJob(job);
        return nullptr;
    }
    InvokeShadowCasterTypeCallbacks(*job);

    const GraphicsCaps& caps = GetGraphicsCaps();
    const int size = CalculateShadowMapSize(light, job->cullData, job->sizeShift);
    job->width = job->height = size;
    // Two cascades need half the height: a size of 2048 becomes 2048 by 1024.
    if (data.m_Type == kLightDirectional && job->splits.m_CascadeCount == 2)
        job->height = size / 2;

    job->format = ChooseShadowMapFormat(data.m_Type, caps);
    job->cube = data.m_Type == kLightPoint;
    const GfxDevice& device = GetGfxDevice();
    const int64_t usedBytes =
        (gShadowTextureBytes != nullptr ? gShadowTextureBytes() : 0) + device.GetFrameStats().renderTextureBytes;
    // The format is tested first because the estimate needs a real one and -1 is none. The fit may
    // shrink the job's size, so it has to come before the matrix job, which derives the tile sizes
    // from it.
    if (job->format < 0 ||
        !FitShadowMapToBudget(job->width, job->height, job->format, job->cube, caps.videoMemoryMB, usedBytes))
    {
        DestroyShadowMapJob(job);
        return nullptr;
    }
    // Without a job queue the work runs right here and the fence stays unset, so later waits
    // return at once. Once scheduled, the fields the worker writes are off limits until the fence
    // has been waited for.
    if (GetJobQueue() != nullptr)
        ScheduleJobWithFence(job->fence, &CalculateShadowMatricesJob, job);
    else
        CalculateShadowMatricesJob(job);
    return job;
}

void CalculateShadowMatricesJob(void* user)
{
    ShadowMapJob& job = *static_cast<ShadowMapJob*>(user);
    const SharedLightData& light = *job.light->lightData;
    // The light's values are copied into the job, and the matrices and draws then work from that
    // copy. The type must be set before CollectShadowCasters, which branches on it.
    job.lightType = light.m_Type;
    job.range = light.m_Range;
    job.shadowType = light.m_Shadows.m_Type;
    job.bias = light.m_Shadows.m_Bias;
    job.normalBias = light.m_Shadows.m_NormalBias;
    job.shadowNearPlane = light.m_Shadows.m_NearPlane;
    job.spotAngle = light.m_SpotAngle;
    job.lightMatrix = LightMatrixWithoutScale(light.m_LocalToWorld);
    job.lightPosition = job.lightMatrix.GetPosition();
    job.lightDirection = job.lightMatrix.GetAxisZ();
    Matrix4x4f::Invert_Full(job.lightMatrix, job.worldToLightNoScale);
    CollectShadowCasters(job);
    // With no casters left no matrices are computed; RenderShadowMapOnDevice then only clears and
    // raises the events.
    if (job.casters.empty())
        return;
    switch (job.lightType)
    {
    case kLightPoint:
        CalculatePointLightShadowMatrices(job.lightPosition, job.range, job.shadowNearPlane, job.faces);
        break;
    case kLightDirectional:
        CalculateDirectionalShadowMatrices(job);
        break;
    default:
        // Types other than point and directional are treated as spot lights, whose single
        // world-to-shadow matrix goes into slot 0.
        CalculateSpotLightShadowMatrices(job.worldToLightNoScale, job.spotAngle, job.range, job.shadowNearPlane,
                                         job.spotView, job.spotProjection, job.splits.m_WorldToShadow[0]);
        break;
    }
}

// Keeps the casters with at least one shadow caster pass and appends one draw per usable material.
// Kept casters move down over dropped ones in the same array: if casters 0, 1 and 2 have 2, 0 and
// 1 draws, caster 2 lands in slot 1 with the draw range 2 to 3. The write position never passes
// the read position, so no unread entry is overwritten.
void CollectShadowCasters(ShadowMapJob& job)
{
    const bool directional = job.lightType == kLightDirectional;
    Shader* replacement = job.cullData.m_ReplacementShader;
    const int tag = job.cullData.m_ReplacementTag;
    size_t kept = 0;
    for (size_t c = 0; c < job.casters.size(); ++c)
    {
        ShadowCasterInfo caster = job.casters[c];
        const RenderNode& node = job.nodes.GetNode(uint32_t(caster.nodeIndex));
        const bool inView = directional && ShadowBoxInPlanes(caster.worldAABB, job.cullData.m_ViewPlanes, 6);
        const RenderNodeMaterialRecord* materials = job.nodes.GetMaterials(node);
        const uint32_t* subsets = job.nodes.GetSubsetIndices(node);
        caster.drawFirst = job.draws.size();
        for (int slot = 0; slot < node.materialCount; ++slot)
        {
            SharedMaterialData* material = materials[slot].sharedMaterialData;
            if (material == nullptr || material->shader == nullptr)
                continue;
            // A negative index leaves the material out of the map. With a replacement shader set,
            // the index applies to that shader and not to the material's own.
            const int subShader =
                GetReplacementSubShaderIndex(material->shader, replacement, tag, materials[slot].overrideTag);
            if (subShader < 0)
                continue;
            Shader* shader = replacement != nullptr ? replacement : material->shader;
            int passIndex = 0;
            if (shader->GetShadowCasterPass(subShader, passIndex) == nullptr)
                continue;
            ShadowCasterDraw draw;
            draw.subMeshIndex = int(subsets[slot]);
            draw.subShaderIndex = subShader;
            draw.shader = shader;
            draw.material = material;
            job.draws.push_back(draw);
        }
        caster.drawEnd = job.draws.size();
        if (caster.drawEnd == caster.drawFirst)
            continue;
        // Bit 0 alone suits spot lights and a single cascade; several cascades get their masks
        // later, and point lights set theirs per face.
        caster.visibleCascades = 1;
        GrowShadowBox(job.allCasterBounds, caster.worldAABB);
        if (inView)
            GrowShadowBox(job.receiverBounds, caster.worldAABB);
        job.casters[kept++] = caster;
    }
    job.casters.resize_uninitialized(kept);
}

// Gives each caster a bit mask of the cascades it may throw a shadow into, which
// SortShadowCasterDraws uses to skip the rest. Bits of disabled cascades stay set, but drawing
// passes over those cascades anyway.
void CullShadowCastersPerCascade(dynamic_array<ShadowCasterInfo>& casters, const ShadowCascadeInfo* cascades, int count,
                                 const Matrix4x4f& lightMatrix, const Vector3f& lightDirection,
                                 const ShadowCullData& cull, const ShadowSplits& splits,
                                 const RenderQualityValues& quality)
{
    const bool stable = quality.shadowProjection == 1;
    // With one cascade in this mode neither test below would run, so the mask from
    // CollectShadowCasters stands.
    if (quality.shadowProjection == 0 && count == 1)
        return;
    const Vector3f axisX = lightMatrix.GetAxisX(), axisY = lightMatrix.GetAxisY();
    float circleX[kMaxShadowCascades] = {}, circleY[kMaxShadowCascades] = {}, circleR[kMaxShadowCascades] = {};
    Plane planes[kMaxShadowCascades][kMaxShadowCasterCullPlanes];
    int planeCounts[kMaxShadowCascades] = {};
    const float cameraNear = cull.m_Camera != nullptr ? cull.m_Camera->GetNear() : cull.m_ProjectionNear;
    for (int i = 0; i < count; ++i)
    {
        if (!cascades[i].m_Enabled)
            continue;
        if (stable)
        {
            // Seen along the light, the cascade's sphere is a circle in the light's X and Y axes.
            // Depth along the light is ignored, so a caster far towards the light still counts.
            circleX[i] = Dot(cascades[i].m_SphereCenter, axisX);
            circleY[i] = Dot(cascades[i].m_SphereCenter, axisY);
            circleR[i] = cascades[i].m_SphereRadius;
        }
        if (count > 1)
        {
            // A copy of the planes is narrowed to the cascade's slice. With near 0.3, shadow
            // distance 100 and a slice from 10 to 30, the near plane's distance drops by 9.7 and
            // the far plane's by 70, which moves both inwards.
            Plane moved[kPlaneFrustumNum];
            std::copy(cull.m_ShadowPlanes, cull.m_ShadowPlanes + kPlaneFrustumNum, moved);
            const float start = splits.m_SplitDistances[i], end = splits.m_SplitDistances[i + 1];
            moved[kPlaneFrustumNear].distance -= start - cameraNear;
            moved[kPlaneFrustumFar].distance += end - cull.m_ShadowDistance;
            bool skip[kPlaneFrustumNum] = {true, true, true, true, i == 0, i == count - 1};
            // The split distances relative to the projection's planes: with near 0.3 and far 1000,
            // a slice from 10 to 30 gives about 33.3 and 0.03. A plane at 0 yields 1 instead of a
            // division by zero.
            const float nearFraction = cull.m_ProjectionNear > 0.0f ? start / cull.m_ProjectionNear : 1.0f;
            const float farFraction = cull.m_ProjectionFar > 0.0f ? end / cull.m_ProjectionFar : 1.0f;
            planeCounts[i] = CalculateShadowCasterCullPlanes(
                cull.m_Camera != nullptr && cull.m_Camera->GetOrthographic(), moved, cull.m_ClipToWorld,
                cull.m_Position, nearFraction, farFraction, kLightDirectional, lightDirection, planes[i], skip);
        }
    }
    const int all = (1 << count) - 1;
    for (ShadowCasterInfo& caster : casters)
    {
        int mask = all;
        const AABB& box = caster.worldAABB;
        if (stable)
        {
            const float x = Dot(box.m_Center, axisX), y = Dot(box.m_Center, axisY);
            const float r = Magnitude(box.m_Extent);
            for (int i = 0; i < count; ++i)
            {
                if (!cascades[i].m_Enabled)
                    continue;
                // Circle against circle, in squares to avoid a root: offsets 9 and 9 with radii 2
                // and 10 give 162 against 144, so the bit is cleared. The caster's radius is its
                // box's half diagonal, so the test may keep too much but drops no box that
                // overlaps the circle.
                const float dx = x - circleX[i], dy = y - circleY[i], reach = r + circleR[i];
                if (dx * dx + dy * dy > reach * reach)
                    mask &= ~(1 << i);
            }
        }
        if (count > 1)
            for (int i = 0; i < count; ++i)
                if (cascades[i].m_Enabled && (mask & (1 << i)) != 0 &&
                    !ShadowBoxInPlanes(box, planes[i], planeCounts[i]))
                    mask &= ~(1 << i);
        caster.visibleCascades = mask;
    }
}

// Returns the drawn map, or null when there is no pool or no usable texture. On success the
// texture is not released here and passes to the caller.
RenderTexture* RenderShadowMap(ShadowMapJob& job, ShaderPassContext& context)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr)
        return nullptr;
    RenderTexture* texture = pool->GetTempBuffer(job.width, job.height, kDepthFormat16, job.format,
                                                 job.cube ? kRTCubemap : 0, kRTReadWriteLinear, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetName("Shadowmap");
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Only the native shadow map format can get bilinear filtering. It also takes hardware that
    // always filters, or else screen space shadows or a light shadow type above 1 on hardware that
    // does not rule filtering out.
    const bool bilinear =
        job.format == kRTFormatShadowMap &&
        (caps.alwaysFiltersShadowMaps || ((job.useScreenSpaceShadows || (job.light->lightData != nullptr &&
                                                                         job.light->lightData->m_Shadows.m_Type > 1)) &&
                                          !caps.noShadowMapFiltering));
    texture->SetFilterMode(bilinear ? kTexFilterBilinear : kTexFilterNearest);
    texture->ApplySettings();
    // A buffer that cannot be created goes back to the pool, or it would stay checked out.
    if (!texture->IsCreated() && !texture->Create())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }
    job.shadowMap = texture;
    // The caller's current context replaces the copy taken at scheduling, so changes made since
    // then reach the casters. The matrix job does not read the context, which is why this may come
    // before the wait.
    job.context.CopyFrom(context);
    WaitForJobGroupAndClear(job.fence);
    GetGfxDevice().RunAfterJobFence(&RenderShadowMapOnDevice, &job, nullptr);
    context.properties.CopyFrom(job.context.properties);
    return texture;
}

namespace
{
// The command buffers that the job's light runs at one of its events.
void RaiseLightEvent(ShadowMapJob& job, int event)
{
    if (job.light != nullptr && job.light->lightData != nullptr)
        InvokeLightRenderEvent(*job.light->lightData, event, job.context);
}
} // namespace

// Draws the map in one of three ways by light type. Each sets the target, clears it and raises the
// before event, then draws casters with the light's matrices. The event has to follow the clear,
// or whatever its commands draw would be wiped.
void RenderShadowMapOnDevice(void* user)
{
    ShadowMapJob& job = *static_cast<ShadowMapJob*>(user);
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool wireframe = device.GetWireframe();
    // Wireframe and backface mode are saved and put back at the end. With wireframe left on,
    // casters would leave only their edges in the map.
    device.SetWireframe(false);
    const bool backface = device.GetUserBackfaceMode();
    device.SetUserBackfaceMode(job.lightType == kLightPoint);
    Vector4f& bias = ShadowVector(device, "quelt_LightShadowBias");
    Vector4f& lightPos = ShadowVector(device, "_WorldSpaceLightPos0");
    const float localBias = caps.needsDoubledShadowBias ? job.bias * 2.0f : job.bias;
    if (!job.casters.empty())
    {
        if (job.lightType == kLightPoint)
        {
            // The fourth component turns a distance into a fraction of the range: at range 10 it
            // holds 0.1, so a point 5 away gives 0.5.
            ShadowVector(device, "_LightPositionRange") =
                Vector4f(job.lightPosition.x, job.lightPosition.y, job.lightPosition.z, 1.0f / job.range);
            lightPos = Vector4f(job.lightPosition.x, job.lightPosition.y, job.lightPosition.z, 1.0f);
            bias = Vector4f(localBias, 0, 0, 0);
            for (int face = 0; face < 6; ++face)
            {
                RenderTexture::SetActive(job.shadowMap, 0, face);
                ClearShadowTarget(device);
                // Once per map, not per face: the commands run with the first face bound.
                if (face == 0)
                    RaiseLightEvent(job, kLightEventBeforeShadowMap);
                SetShadowCameraMatrices(device, job.faces.projection, job.faces.view[face]);
                Plane planes[kPlaneFrustumNum];
                ExtractProjectionPlanes(job.faces.projection * job.faces.view[face], planes);
                // The cascade mask serves as a flag for the current face, which is why every face
                // draws with index 0. It has to be rewritten before each face is drawn.
                for (ShadowCasterInfo& caster : job.casters)
                    caster.visibleCascades = ShadowBoxInPlanes(caster.worldAABB, planes, 4) ? 1 : 0;
                RenderShadowCasters(0, job);
            }
        }
        else if (job.lightType == kLightDirectional)
        {
            lightPos = Vector4f(job.lightDirection.x, job.lightDirection.y, job.lightDirection.z, 0.0f);
            RenderTexture::SetActive(job.shadowMap, 0, -1);
            ClearShadowTarget(device);
            RaiseLightEvent(job, kLightEventBeforeShadowMap);
            const int count = job.splits.m_CascadeCount;
            const bool widen = job.shadowType == 2 && caps.shaderCaps >= 30 && job.useScreenSpaceShadows &&
                               job.quality.shadows > 1 && job.quality.shadowDistance > 0.0f && !caps.noSoftShadows;
            for (int i = 0; i < count; ++i)
            {
                const ShadowCascadeInfo& cascade = job.cascades[i];
                if (!cascade.m_Enabled)
                    continue;
                SetShadowCameraMatrices(device, cascade.m_ProjectionMatrix, cascade.m_ViewMatrix);
                int projIndex = -1;
                IsBuiltinMatrixParam("glstate_matrix_projection", projIndex);
                // Read back after the matrices are set, because the device may convert the
                // projection to its own depth convention and the bias has to match that.
                const Matrix4x4f& deviceProjection =
                    projIndex >= 0 ? device.GetBuiltinParamValues().matrices[projIndex] : cascade.m_ProjectionMatrix;
                // Scales the bias to the projection's depth: 0.05 with a matrix entry of -0.02
                // gives 0.001.
                const float depthBias = -(job.bias * deviceProjection.Get(2, 2));
                // The larger texel side scales the normal bias: 0.4 with texels of 0.02 and 0.03
                // gives 0.012, or 0.03 when widened.
                float normalBias = job.normalBias * std::max(cascade.m_TexelSize[0], cascade.m_TexelSize[1]);
                if (widen)
                    normalBias *= 2.5f;
                bias = Vector4f(depthBias, 1.0f, normalBias, 0.0f);
                // Cascades fill the grid row by row: with two columns, index 3 is column 1, row 1.
                // The layout must agree with GetCascadeTileMatrix, or lookups would read another
                // cascade's tile.
                const int column = i % job.columns, row = i / job.columns;
                RectT<int> tile(column * job.tileWidth, row * job.tileHeight, job.tileWidth, job.tileHeight);
                // A lone cascade keeps a cleared border: sampling past its
                // edge reads "lit".
                if (count == 1)
                    tile = RectT<int>(tile.x + 1, tile.y + 1, tile.width - 2, tile.height - 2);
                device.SetViewport(tile);
                RenderShadowCasters(i, job);
            }
        }
        else
        {
            lightPos = Vector4f(job.lightPosition.x, job.lightPosition.y, job.lightPosition.z, 1.0f);
            RenderTexture::SetActive(job.shadowMap, 0, -1);
            ClearShadowTarget(device);
            RaiseLightEvent(job, kLightEventBeforeShadowMap);
            SetShadowCameraMatrices(device, job.spotProjection, job.spotView);
            bias = Vector4f(localBias, 0, 0, 0);
            RenderShadowCasters(0, job);
        }
    }
    else
    {
        RenderTexture::SetActive(job.shadowMap, 0, job.cube ? 0 : -1);
        ClearShadowTarget(device);
        // A map without casters still pairs its events.
        RaiseLightEvent(job, kLightEventBeforeShadowMap);
    }
    device.SetUserBackfaceMode(backface);
    // Raised for maps with and without casters. The node queue is emptied afterwards, so a job can
    // be rendered only once.
    RaiseLightEvent(job, kLightEventAfterShadowMap);
    job.nodes.Cleanup();
    device.SetWireframe(wireframe);
}

// Writes one entry per draw of each caster visible under this index, sorts them and returns their
// number. The array must hold job.draws.size() entries, the most that can be written, since the
// casters' draw ranges do not overlap.
size_t SortShadowCasterDraws(int index, const ShadowMapJob& job, ShadowCasterSortEntry* out)
{
    const int mask = 1 << index;
    const Matrix4x4f& m = job.cullData.m_ShadowWorldToClip;
    size_t count = 0;
    CasterHashOrdinals ordinals(job.draws.size());
    for (size_t c = 0; c < job.casters.size(); ++c)
    {
        const ShadowCasterInfo& caster = job.casters[c];
        if ((caster.visibleCascades & mask) == 0)
            continue;
        const Vector3f p = caster.worldAABB.m_Center;
        const Vector4f row2 = m.GetRow(2), row3 = m.GetRow(3);
        const float w = row3.x * p.x + row3.y * p.y + row3.z * p.z + row3.w;
        float z = (row2.x * p.x + row2.y * p.y + row2.z * p.z + row2.w) / (w != 0.0f ? w : 1.0f);
        z = std::clamp(z, 0.0f, 1.0f);
        const RenderNode& node = job.nodes.GetNode(uint32_t(caster.nodeIndex));
        const uint64_t twoSided = (node.flags & kRenderNodeTwoSidedShadows) != 0 ? 1 : 0;
        for (uint64_t d = caster.drawFirst; d < caster.drawEnd; ++d)
        {
            const ShadowCasterDraw& draw = job.draws[d];
            const uint64_t material =
                draw.material != nullptr ? (ordinals.Of(draw.material->shadowCasterHash) & 0x7FFFFFFFu) : 0;
            ShadowCasterSortEntry& e = out[count++];
            // From the top: 1 bit two-sided, 31 bits material ordinal, 16 bits mesh ID, 2 unused
            // bits, 14 bits depth. Ordinal 2, mesh 5 and depth 0.5 give 2 << 32 | 5 << 16 | 8191.
            // State thus weighs most, and depth only orders draws that agree in the rest.
            // RenderShadowCasters relies on the upper 32 bits holding nothing but the state part.
            e.key = twoSided << 63 | material << 32 | uint64_t(uint32_t(node.meshID) & 0xFFFFu) << 16 |
                    uint64_t(int(z * 16383.0f) & 0x3FFF);
            e.casterIndex = int32_t(c);
            e.drawIndex = int32_t(d);
        }
    }
    JobGroupID fence;
    ParallelSort(out, count, ShadowSortLess(), fence);
    // The sort works in the caller's array, so it must be finished before that array is read or
    // goes away.
    WaitForJobGroupAndClear(fence);
    return count;
}

// Walks the sorted draws, applies a caster pass only where the state changes and leaves the nodes
// in between to the batcher. Expects the target, the matrices and the bias vector to be set
// already.
void RenderShadowCasters(int index, ShadowMapJob& job)
{
    GfxDevice& device = GetGfxDevice();
    ShadowCasterSortEntry stackEntries[kShadowSortStackEntries];
    dynamic_array<ShadowCasterSortEntry> heapEntries(kMemTempAlloc);
    ShadowCasterSortEntry* entries = stackEntries;
    if (job.draws.size() > kShadowSortStackEntries)
    {
        heapEntries.resize_uninitialized(job.draws.size());
        entries = heapEntries.data();
    }
    const size_t count = SortShadowCasterDraws(index, job, entries);
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    // Leaves before any device state is changed, so nothing needs restoring.
    if (count == 0)
        return;
    device.SetGlobalDepthBias(1.0f, 1.0f);
    RenderNodeBatcher batcher;
    batcher.SetGfxDevice(device);
    batcher.SetNodeQueue(&job.nodes);
    Vector4f& bias = ShadowVector(device, "quelt_LightShadowBias");
    const float normalBias = bias.z;
    int forcedCull = -1;
    bool haveState = false;
    uint32_t lastKeyHigh = 0;
    uint32_t lastHash = 0;
    int lastFadeStep = 0;
    bool lastFlat = false;
    const ChannelAssigns* channels = nullptr;
    for (size_t e = 0; e < count; ++e)
    {
        const ShadowCasterSortEntry& entry = entries[e];
        const ShadowCasterInfo& caster = job.casters[size_t(entry.casterIndex)];
        const ShadowCasterDraw& draw = job.draws[size_t(entry.drawIndex)];
        const RenderNode& node = job.nodes.GetNode(uint32_t(caster.nodeIndex));
        // Leaves mesh and depth out of the comparison, so different meshes with one caster state
        // stay in the same run.
        const uint32_t keyHigh = uint32_t(entry.key >> 32);
        // Fades fall into sixteenths: 0.50 and 0.55 both give 8 and can share a run, 0.60 gives 9.
        const int fadeStep = int(caster.lodFade * 16.0f);
        const int type = node.renderer != nullptr ? int(node.renderer->GetRendererType()) : node.rendererType;
        // Particles, trails and lines have no normals to push along; a
        // change between them and other casters sets the state again even
        // under one material, or one kind would draw with the other's bias.
        const bool flat = type >= 5 && type <= 8;
        const bool same = haveState && keyHigh == lastKeyHigh && node.customPropertiesHash == lastHash &&
                          fadeStep == lastFadeStep && flat == lastFlat &&
                          !draw.shader->IsBatchingDisabled(caster.lodFade);
        if (!same)
        {
            // Queued nodes are drawn with the state set at the flush, so it must come before any
            // change below.
            batcher.Flush();
            // The batch drawn, a flat caster's zero normal bias goes back.
            bias.z = normalBias;
            const int cull = (node.flags & kRenderNodeTwoSidedShadows) != 0 ? 0 : -1;
            if (cull != forcedCull)
            {
                device.SetForceCullMode(cull);
                forcedCull = cull;
            }
            if (flat)
                bias.z = 0.0f;
            int passIndex = 0;
            ShaderLang::Pass* pass = draw.shader->GetShadowCasterPass(draw.subShaderIndex, passIndex);
            // Without a pass the channels are null, and draws that share this state are skipped
            // until the next change.
            channels = pass != nullptr ? ApplyCasterPass(*pass, draw.material, job.context, *draw.shader) : nullptr;
            haveState = true;
            lastKeyHigh = keyHigh;
            lastHash = node.customPropertiesHash;
            lastFadeStep = fadeStep;
            lastFlat = flat;
        }
        if (channels != nullptr)
            batcher.AddQueueNode(uint32_t(caster.nodeIndex), draw.subMeshIndex, *channels);
    }
    // The last run is still queued and has to be drawn before the bias, matrices and cull mode go
    // back.
    batcher.Flush();
    bias.z = normalBias;
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(-1);
}
