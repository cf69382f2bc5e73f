#pragma once
// LODGroupManager: one entry per registered LOD group; for every camera that
// renders, which LOD of each entry is shown and how far a cross-fade has got.
// Entry 0 is reserved (never shown). Culling jobs read a camera's arrays
// through LODDataArray while the main thread leaves the manager alone.
// Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Rendering/CullingParameters.h"

#include <cstdint>
#include <cstring>

class LODGroup;

const int kMaximumLODLevels = 8;

enum LODFadeMode
{
    kLODFadeModeNone = 0,
    kLODFadeModeCrossFade = 1,
    kLODFadeModePercentage = 2
};

// Fade parameters that are not zone widths, kept as float bit patterns so one
// array holds both: a "> 0" test separates widths from markers.
const uint32_t kLODFadeMarkerPercentage = 0x80000000u;
const uint32_t kLODFadeMarkerAnimated = 0x80000001u;
const uint32_t kLODFadeMarkerAnimatedBoth = 0x80000003u;

inline float LODFadeMarkerToFloat(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline uint32_t LODFadeFloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

struct LODGroupEntry
{
    Vector3f worldReferencePoint = Vector3f(0, 0, 0);
    float worldSize = 0.0f;
    float cullDistance = 0.0f;
    int lodCount = 0;
    float lodDistances[kMaximumLODLevels] = {};
    float fadeParameters[kMaximumLODLevels] = {};
    LODGroup* group = nullptr;
    uint32_t forcedMask = 0;
};

// What a camera tells the selection.
struct LODParameters
{
    bool isOrthographic = false;
    Vector3f cameraPosition = Vector3f(0, 0, 0);
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
};

struct CameraLODState
{
    const void* camera = nullptr;
    double lastUpdateTime = 0.0;
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;
};

typedef double (*LODClockFunc)();

class LODGroupManager
{
public:
    explicit LODGroupManager(MemLabelIdentifier label = kMemRenderer);
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    int GetManagerIndex() const { return m_ManagerIndex; }

    int AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void RemoveLODGroup(int index);
    void UpdateLODGroupParameters(int index, LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    void Reserve(size_t count);
    void Clear();

    size_t GetEntryCount() const { return m_Entries.size(); }
    LODGroupEntry& GetEntry(int index) { return m_Entries[index]; }
    const LODGroupEntry& GetEntry(int index) const { return m_Entries[index]; }

    LODDataArray GetCameraLODData(const LODParameters& parameters, const void* camera, float deltaTime);
    void RemoveUnusedCameraData();
    void RemoveCamera(const void* camera);
    size_t GetCameraStateCount() const { return m_CameraStates.size(); }

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }
    void SetCrossFadeAnimationDuration(float seconds) { m_CrossFadeAnimationDuration = seconds; }

    // Seconds since start-up (GetTimeSinceStartup unless a test sets its own).
    void SetClock(LODClockFunc clock) { m_Clock = clock; }

    void CalculateLODMasks(const LODParameters& parameters, float deltaTime, uint8_t* masks, float* fades) const;

private:
    double Now() const;

    MemLabelIdentifier m_Label;
    int m_ManagerIndex = -1;
    uint32_t m_IndexHandle = 0;
    dynamic_array<LODGroupEntry> m_Entries;
    float m_LODBias = 1.0f;
    int m_MaximumLODLevel = 0;
    float m_CrossFadeAnimationDuration = 0.5f;
    dynamic_array<CameraLODState*> m_CameraStates;
    LODClockFunc m_Clock = nullptr;
};

// One time step of an animated cross-fade towards LOD bit b.
bool AdvanceAnimatedCrossFade(uint32_t markerBits, uint8_t b, float step, uint8_t& mask, float& fade);
void SelectLOD(const LODGroupEntry& entry, float distance, int startLOD, uint8_t startBit, float step, uint8_t& mask,
               float& fade);
// The per-renderer fade the render node gets.
float CalculateLODFade(int entryIndex, uint32_t rendererMask, const uint8_t* masks, const float* fades);

// The global manager (created at static initialisation). Named apart from the
// player's quality-settings service getter, which forwards to it.
LODGroupManager& GetGlobalLODGroupManager();

// Managers by index for one camera: the global one at 0, null elsewhere.
void CollectLODGroupManagers(const void* camera, dynamic_array<LODGroupManager*>& managers, bool skipTerrain);
// Slots of the manager index allocator.
size_t GetLODGroupManagerSlotCount();
