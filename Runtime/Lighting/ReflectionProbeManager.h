#pragma once
// ReflectionProbeManager: the one registry of enabled reflection probes. It
// rebuilds flat tables of them every frame (bounds, texture, decode values,
// position, box projection, importance), keeps the default reflection that
// the render settings supply, chooses and weighs the probes that light a
// renderer, and runs the realtime probe renders (steps, time slicing, the
// render-texture pool). It owns the pool records, the tables and the step
// lists; pooled textures and the probe camera stay engine objects. Main
// thread only.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <deque>
#include <vector>

class Camera;
namespace Quelt
{
class Material;
}
class PPtrBase;
class ReflectionProbe;
class RenderTexture;
class Texture;
class Transform;

// One slot of a render node's probe blend: 15 floats.
struct ReflectionProbeBlendSlot
{
    Vector3f boxCenter;
    Vector3f boxExtents;
    TextureID textureID; // 32 bits in a float's place
    Vector4f hdrDecode;
    Vector3f probePosition;
    float boxProjection;
};
static_assert(sizeof(ReflectionProbeBlendSlot) == 15 * 4);

// What a render node holds: two slots and the weight of slot 0 (slot 1 gets
// 1 - weight). All zero is the neutral value.
struct ReflectionProbeBlendData
{
    ReflectionProbeBlendSlot probes[2];
    float weight;
};
static_assert(sizeof(ReflectionProbeBlendData) == 31 * 4);

// What scripts receive.
struct ReflectionProbeBlendInfo
{
    ReflectionProbe* probe;
    float weight;
};

// A renderer's probe usage.
enum ReflectionProbeUsage
{
    kReflectionProbesOff = 0,
    kReflectionProbesBlend = 1,
    kReflectionProbesBlendAndSkybox = 2,
    kReflectionProbesSimple = 3
};

struct ReflectionProbeCubeData
{
    TextureID textureID;
    Vector4f hdrDecode;
    Vector3f position;
    float boxProjection;
    int32_t importance;
};
static_assert(sizeof(ReflectionProbeCubeData) == 10 * 4);

struct ReflectionProbeCardPlacement
{
    Vector3f position;
    Vector3f forward;
};

struct ReflectionProbeCardData
{
    Vector3f right; // divided by the x scale
    Vector3f up;    // divided by the y scale
    TextureID textureID;
    Vector4f hdrDecode;
};
static_assert(sizeof(ReflectionProbeCardData) == 11 * 4);

// Two render textures the probe renders filter between. The pool creates
// the textures and never destroys them.
struct ReflectionProbeRenderTexturePair
{
    Hash128 key;
    bool free = false;
    RenderTexture* a = nullptr;
    RenderTexture* b = nullptr;
};

enum ReflectionProbeStepKind
{
    kProbeStepRenderFaces = 0,
    kProbeStepFilterFirst = 1,
    kProbeStepFilterRestAndFinish = 2,
    kProbeStepImmediate = 3
};

struct ReflectionProbeRenderStep
{
    ReflectionProbe* probe;
    int faceMask; // bit k = face k
    int kind;
};

// What the probe renders need of the player and of the camera's cube
// rendering, installed above the rendering core; each call is checked and
// done without when missing.
struct ReflectionProbeServices
{
    // The time manager's frame count.
    int (*frameCount)() = nullptr;
    // The current quality level's realtime-probes switch.
    bool (*realtimeProbesEnabled)() = nullptr;
    // The current quality level's shadow distance.
    float (*getShadowDistance)() = nullptr;
    void (*setShadowDistance)(float distance) = nullptr;
    // Renders the camera into the faces of a cube render texture; the
    // culling honours the camera's occlusion setting.
    bool (*renderToCubemap)(Camera& camera, RenderTexture& cube, int faceMask) = nullptr;
    // Replaces the cube face drawing's single-face draw (one quad of the
    // material into one face and mip at that depth; a 2D texture ignores
    // the face) for the filtering and the blend; absent, the device draws.
    void (*drawFace)(Quelt::Material& material, RenderTexture& destination, int face, int mipLevel,
                     float depth) = nullptr;
    // The graphics device's current state identity for the pool key.
    uint64_t (*deviceStateID)() = nullptr;
};

void SetReflectionProbeServices(const ReflectionProbeServices& services);
const ReflectionProbeServices& GetReflectionProbeServices();

class ReflectionProbeManager
{
public:
    ReflectionProbeManager();
    ~ReflectionProbeManager();

    // ---- Registration ----
    void AddProbe(ReflectionProbe& probe);
    void RemoveProbe(ReflectionProbe& probe);
    const std::vector<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    // ---- Default reflection ----
    void SetDefaultReflection(int textureInstanceID, float intensity);
    void SetDefaultReflection(const PPtrBase& texture, float intensity);
    int GetDefaultReflectionInstanceID() const { return m_DefaultTexture; }
    float GetDefaultReflectionIntensity() const { return m_DefaultIntensity; }
    // How often the default was set (tests of the render settings).
    int GetSetDefaultReflectionCount() const { return m_SetCount; }
    int GetDefaultTexture() const;
    Vector4f GetDefaultHDRDecodeValues() const;
    void GetDefaultBlendData(ReflectionProbeBlendData& out) const { out = m_DefaultBlendData; }

    // ---- Tables ----
    void RebuildTables();
    void UpdateProbeEntry(ReflectionProbe& probe, uint64_t index);
    void UpdateProbeEntryTexture(ReflectionProbe& probe, int textureInstanceID);
    const std::vector<AABB>& GetCubeBounds() const { return m_CubeBounds; }
    const std::vector<ReflectionProbeCubeData>& GetCubeData() const { return m_CubeData; }
    const std::vector<ReflectionProbeCardPlacement>& GetCardPlacements() const { return m_CardPlacements; }
    const std::vector<ReflectionProbeCardData>& GetCardData() const { return m_CardData; }

    // ---- Choice and blending ----
    void GetBlendDataForRenderer(const AABB& bounds, Transform* anchor, int usage, ReflectionProbeBlendData& out) const;
    void GetClosestProbes(const AABB& bounds, Transform* anchor, int usage,
                          std::vector<ReflectionProbeBlendInfo>& out) const;

    // ---- Rendering ----
    // Schedules every-frame probes, rebuilds the tables, runs the due
    // renders; true when a time-sliced final step ran.
    bool Update();
    void ScheduleEveryFrameProbes();
    void ScheduleImmediateRender(ReflectionProbe& probe);
    // Queues the time-sliced steps of the probe's mode; nothing for an
    // unregistered probe.
    void ScheduleTimeSlicedRender(ReflectionProbe& probe, int timeSlicingMode);
    bool ProcessRenders();
    void RenderProbeFaces(ReflectionProbe& probe, int faceMask);
    void FinishProbeRender(ReflectionProbe& probe);
    Camera& GetProbeCamera();
    ReflectionProbeRenderTexturePair& AcquireRenderTexturePair(ReflectionProbe& probe);
    // Gives a borrowed pair back to the pool and forgets it.
    void ReleaseRenderTexturePair(ReflectionProbe& probe);
    const std::vector<ReflectionProbeRenderTexturePair*>& GetRenderTexturePool() const { return m_Pool; }
    const std::vector<ReflectionProbeRenderStep>& GetPendingImmediateRenders() const { return m_PendingImmediate; }
    const std::deque<ReflectionProbeRenderStep>& GetTimeSlicingQueue() const { return m_TimeSlicingQueue; }
    bool IsRegistered(const ReflectionProbe& probe) const;

    // Tests: destroys the pooled textures, the probe camera and the kept
    // materials, which otherwise outlive the manager as engine objects.
    void DestroyEngineObjectsForTests();
    // The blend material's keeper.
    int32_t& BlendMaterialInstanceID() { return m_BlendMaterial; }

    // Non-zero while a probe renders: the sky reads it.
    int renderingNesting = 0;

private:
    void RecomputeDefaultBlendData();
    void ExecuteStep(const ReflectionProbeRenderStep& step);
    // True when the pass filled the last level of the chain.
    bool FilterPair(ReflectionProbe& probe, int firstLevel, int lastLevel, bool finalPass);
    void RenderCubeFaces(ReflectionProbe& probe, RenderTexture& target, int faceMask);
    void RenderCardPlane(ReflectionProbe& probe, RenderTexture& target);
    void PointTablesAtBlack();
    void SetCameraFromProbe(Camera& camera, const ReflectionProbe& probe);

    int32_t m_DefaultTexture = 0;
    float m_DefaultIntensity = 1.0f;
    int32_t m_ProbeCamera = 0;
    std::vector<ReflectionProbe*> m_Probes;
    int32_t m_RealtimeProbesEnabled = -1;
    std::vector<ReflectionProbeRenderTexturePair*> m_Pool;
    std::vector<ReflectionProbeRenderStep> m_PendingImmediate;
    std::deque<ReflectionProbeRenderStep> m_TimeSlicingQueue;
    std::vector<AABB> m_CubeBounds;
    std::vector<ReflectionProbeCubeData> m_CubeData;
    std::vector<ReflectionProbeCardPlacement> m_CardPlacements;
    std::vector<ReflectionProbeCardData> m_CardData;
    ReflectionProbeBlendData m_DefaultBlendData{};
    int32_t m_BlurMaterial = 0;
    int32_t m_CopyMaterial = 0;
    int32_t m_BlendMaterial = 0;
    int m_SetCount = 0;
};

void CreateReflectionProbeManager();
void DestroyReflectionProbeManager();
// Null while none exists.
ReflectionProbeManager* GetReflectionProbeManagerPtr();

// A renderer anchor's own registered cube probe: its table index as the
// handle and its importance; false when the anchor carries none.
bool LookUpAnchorReflectionProbe(Transform& anchor, uint64_t& handle, int& importance);

// The probe pool key of a probe's settings.
Hash128 ComputeReflectionProbePoolKey(uint64_t deviceState, int type, int resolution, bool hdr, int colorSpace);
// The blur chain's source level for convolution level w of an N-sized chain.
float ReflectionProbeConvolutionSourceLevel(int size, int level);
