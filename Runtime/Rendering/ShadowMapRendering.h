#pragma once
// Shadow map jobs: for one camera and one shadowed light, the map's size and
// format, a job that collects the casters with a caster pass and builds the
// light's matrices on a worker, and the drawing of the casters into a
// temporary render texture through the device. The loops schedule a job
// (ScheduleShadowMapJob), render its map (RenderShadowMap) and drop their
// reference; the last reference destroys the job. Scheduling and rendering
// run on the main thread; the job owns its data while it runs.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Rendering/ShadowCascades.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <atomic>
#include <cstdint>

class CullResults;
struct GraphicsCaps;
class RenderTexture;
class Shader;
struct ActiveLight;
struct SharedMaterialData;

// One renderer drawn into the map.
struct ShadowCasterInfo
{
    AABB worldAABB;
    float lodFade = 0.0f;
    int nodeIndex = 0;
    // Bit i: drawn into cascade (or cube face pass) i.
    int visibleCascades = 1;
    uint64_t drawFirst = 0;
    uint64_t drawEnd = 0;
};

// One material of a caster that has a caster pass.
struct ShadowCasterDraw
{
    int subMeshIndex = 0;
    int subShaderIndex = 0;
    Shader* shader = nullptr;
    SharedMaterialData* material = nullptr;
};

// One entry of the caster draw order.
struct ShadowCasterSortEntry
{
    uint64_t key;
    int32_t casterIndex;
    int32_t drawIndex;
};

struct ShadowMapJob
{
    explicit ShadowMapJob(const ShaderPassContext& source);
    ShadowMapJob(const ShadowMapJob&) = delete;
    ShadowMapJob& operator=(const ShadowMapJob&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Waits for the job and destroys it at the last reference.
    void Release();

    std::atomic<int> refCount{1};
    ShadowCullData cullData;
    const ActiveLight* light = nullptr;
    // The quality level as it was when the job was made (the job thread
    // must not read settings).
    RenderQualityValues quality;
    bool useScreenSpaceShadows = false;

    int width = 0;
    int height = 0;
    bool cube = false;
    int sizeShift = 0;
    int format = 3;

    MinMaxAABB receiverBounds;
    MinMaxAABB allCasterBounds;
    dynamic_array<ShadowCasterInfo> casters{kMemTempJobAlloc};
    dynamic_array<ShadowCasterDraw> draws{kMemTempJobAlloc};
    RenderNodeQueue nodes;

    int lightType = 0;
    float range = 0.0f;
    int shadowType = 0;
    float bias = 0.0f;
    float normalBias = 0.0f;
    float shadowNearPlane = 0.2f;
    float spotAngle = 30.0f;
    Vector3f lightPosition;
    Vector3f lightDirection;
    Matrix4x4f lightMatrix = Matrix4x4f::identity;
    Matrix4x4f worldToLightNoScale = Matrix4x4f::identity;

    ShadowSplits splits;
    ShadowCascadeInfo cascades[kMaxShadowCascades];
    int columns = 1;
    int rows = 1;
    int tileWidth = 0;
    int tileHeight = 0;
    PointLightShadowFaces faces;
    Matrix4x4f spotView = Matrix4x4f::identity;
    Matrix4x4f spotProjection = Matrix4x4f::identity;

    RenderTexture* shadowMap = nullptr;
    ShaderPassContext context;
    JobGroupID fence;
};

// The map's side for the light: directional from the view's larger side,
// spot and point from the light's screen rectangle, each shifted down by
// the resolution shift and capped by the device's video memory and limits.
int CalculateShadowMapSize(const ActiveLight& light, const ShadowCullData& cull, int sizeShift);

// The render texture format of the light's map; -1 when the device has
// none (point lights need cube targets and a distance format).
int ChooseShadowMapFormat(int lightType, const GraphicsCaps& caps);
// Halves the map until it takes less than 0.3 of the free video memory;
// false when it would shrink below 5 texels.
bool FitShadowMapToBudget(int& width, int& height, int format, bool cube, float videoMemoryMB, int64_t usedBytes);

// Null when nothing casts, the device lacks a format or the map does not
// fit the memory budget. The light's caster culling is joined first.
ShadowMapJob* ScheduleShadowMapJob(const CullResults& results, const ActiveLight& light,
                                   const MinMaxAABB& receiverBounds);
// The worker: the light copy, the casters, the light's matrices.
void CalculateShadowMatricesJob(void* job);
// The casters of the job's node queue that have a caster pass, with their
// draws; grows the receiver bounds by those in the camera's view.
void CollectShadowCasters(ShadowMapJob& job);
// Per caster, the cascades it can shadow.
void CullShadowCastersPerCascade(dynamic_array<ShadowCasterInfo>& casters, const ShadowCascadeInfo* cascades,
                                 int cascadeCount, const Matrix4x4f& lightMatrix, const Vector3f& lightDirection,
                                 const ShadowCullData& cull, const ShadowSplits& splits,
                                 const RenderQualityValues& quality);

// Null when the render texture cannot be created.
RenderTexture* RenderShadowMap(ShadowMapJob& job, ShaderPassContext& context);
// The device callback: draws the casters of every cube face or cascade.
void RenderShadowMapOnDevice(void* job);

// The draw order of one cascade or face: two-sided casters last, then by
// material (the caster states in the order their first draws come), mesh
// and depth. Returns the count written (out holds at least
// the job's draw count).
size_t SortShadowCasterDraws(int index, const ShadowMapJob& job, ShadowCasterSortEntry* out);
void RenderShadowCasters(int index, ShadowMapJob& job);

// Estimated kilobytes of a map (16-bit depth buffer).
int64_t EstimateShadowMapKilobytes(int width, int height, int format, bool cube);
// Bytes of textures the device holds, beyond its render textures; the
// texture uploads install a reader. Without one, 0.
typedef int64_t (*TextureBytesFunc)();
void SetShadowTextureBytesFunc(TextureBytesFunc func);
