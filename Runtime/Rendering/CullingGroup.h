#pragma once
// CullingGroup: a script's array of bounding spheres, culled against a
// camera and sorted into distance bands on job threads while that camera
// culls; spheres whose state changed are reported to the script in two
// batches. The manager keeps the enabled groups in one list. Everything but
// the culling jobs and QueueDestroyFromAnyThread is main thread only.
//
// The scripting side owns the garbage-collector handles: the group only
// stores them and gives them back through the installed hooks, so this
// layer never reaches into the scripting runtime.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CullResults;
struct CullingParameters;
struct OcclusionVisibility;

// x, y, z and radius, as the script's array holds them.
struct CullingSphere
{
    float x, y, z, radius;
};
static_assert(sizeof(CullingSphere) == 16, "a script's sphere is four floats");

// Bit 7 visible, bits 0 to 6 the distance band.
const uint8_t kCullingStateVisible = 0x80;
const uint8_t kCullingStateBandMask = 0x7F;
const int kMaxCullingGroupDistances = 127;

// One sphere whose state changed, as the managed receiver reads it.
struct CullingStateChange
{
    int32_t index;
    uint8_t previousState;
    uint8_t currentState;
    uint8_t unused[2];
};
static_assert(sizeof(CullingStateChange) == 8, "the managed side reads 8-byte records");

struct CullingGroupScriptingHooks
{
    // Calls the managed "SendEvents" with the group's object; exceptions
    // stay on the scripting side.
    void (*sendEvents)(uint64_t objectHandle, const CullingStateChange* records, int count) = nullptr;
    void (*freeHandle)(uint64_t handle) = nullptr;
};
// Null clears them.
void SetCullingGroupScriptingHooks(const CullingGroupScriptingHooks* hooks);

struct alignas(16) CullingDistance
{
    float squared[4];
};

class CullingGroup
{
public:
    // Enabled from construction.
    CullingGroup();
    // Disables it and gives back its handles.
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    void SetManagedObjectHandle(uint64_t handle) { m_ManagedObject = handle; }
    uint64_t GetManagedObjectHandle() const { return m_ManagedObject; }

    bool IsEnabled() const { return m_ManagerIndex != -1; }
    void SetEnabled(bool enable);
    int GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int index) { m_ManagerIndex = index; }

    int GetTargetCamera() const { return m_TargetCamera; }
    void SetTargetCamera(int instanceID) { m_TargetCamera = instanceID; }

    // handle keeps data from moving and alive; it is taken only when data
    // differs from the stored array (else it must be 0) and freed with it.
    void SetBoundingSpheres(CullingSphere* data, uint32_t length, uint64_t handle);
    CullingSphere* GetSpheres() const { return m_Spheres; }
    uint64_t GetSphereArrayHandle() const { return m_SphereArrayHandle; }
    uint32_t GetSphereArrayLength() const { return m_SphereArrayLength; }
    void SetBoundingSphereCount(uint32_t count);
    uint32_t GetSphereCount() const { return m_SphereCount; }
    void EraseSwapBack(uint32_t index);
    // Refused (logged, unchanged) above 127 or when not ascending.
    void SetBoundingDistances(const float* values, int count);
    int GetDistanceCount() const { return int(m_Distances.size()); }
    const CullingDistance* GetDistances() const { return m_Distances.data(); }
    bool IsLastDistanceInfinite() const { return m_LastDistanceInfinite; }

    void SetDistanceReferencePoint(const Vector3f& point)
    {
        m_ReferencePoint = point;
        m_ReferenceTransform = 0;
    }
    void SetDistanceReferenceTransform(int instanceID) { m_ReferenceTransform = instanceID; }
    Vector3f GetDistanceReferencePoint() const;

    int QueryIndices(bool visible, int distanceIndex, int options, int* result, int resultLength, int firstIndex) const;
    bool IsVisible(uint32_t index) const { return (m_ReportedState[index] & kCullingStateVisible) != 0; }
    int GetDistance(uint32_t index) const { return m_CurrentState[index] & kCullingStateBandMask; }

    // 1 tests visibility; 3 also computes bands.
    int GetCullModes() const { return m_Distances.empty() ? 1 : 3; }
    uint8_t* GetCurrentState() { return m_CurrentState.data(); }
    const uint8_t* GetCurrentState() const { return m_CurrentState.data(); }
    const uint8_t* GetReportedState() const { return m_ReportedState.data(); }

    void SendVisibleChanges();
    void SendRemainingChanges();

private:
    void SendChanges(bool visibleOnly);

    uint64_t m_ManagedObject = 0;
    int m_ManagerIndex = -1;
    int m_TargetCamera = 0;
    CullingSphere* m_Spheres = nullptr;
    uint32_t m_SphereArrayLength = 0;
    uint32_t m_SphereCount = 0;
    dynamic_array<uint8_t> m_CurrentState;
    dynamic_array<uint8_t> m_ReportedState;
    Vector3f m_ReferencePoint = Vector3f(0, 0, 0);
    int m_ReferenceTransform = 0;
    dynamic_array<CullingDistance> m_Distances;
    bool m_LastDistanceInfinite = false;
    uint64_t m_SphereArrayHandle = 0;
};

// What a camera's cull hands the groups.
struct CullingGroupCullInputs
{
    const CullingParameters* culling = nullptr;
    int cameraID = 0;
    // Non-null when the camera culls with occlusion: the spheres' boxes are
    // asked of the occlusion module instead of the planes.
    const OcclusionVisibility* occlusion = nullptr;
    // The jobs run after it (the camera's occlusion queries).
    JobGroupID dependency;
};

class CullingGroupManager
{
public:
    void AddGroup(CullingGroup& group);
    // The last group moves into the removed one's slot.
    void RemoveGroup(CullingGroup& group);
    const dynamic_array<CullingGroup*>& GetGroups() const { return m_Groups; }

    // Culls every enabled group on jobs and waits, then sends the events of
    // the camera's groups. Handlers may disable or dispose any group: the
    // walk runs over a copy of the list and disposal waits until it ends.
    void CullAndSendEvents(const CullingGroupCullInputs& inputs);
    // Schedules the jobs into fence; false (nothing scheduled) without
    // spheres.
    bool ScheduleCulling(const CullingGroupCullInputs& inputs, JobGroupID& fence);

    // Deletes the group now, or after the event walk when it runs.
    void DestroyGroup(CullingGroup* group);
    // For the finalizer thread: the main thread deletes it at its next
    // cull or at DestroyQueuedGroups.
    void QueueDestroyFromAnyThread(CullingGroup* group);
    void DestroyQueuedGroups();
    size_t GetQueuedDestroyCount();

    // The job count and sphere capacity per job for a total.
    static void CalculateJobSplit(uint32_t total, unsigned workers, uint32_t& jobs, uint32_t& capacity);

private:
    dynamic_array<CullingGroup*> m_Groups;
    bool m_SendingEvents = false;
    std::vector<CullingGroup*> m_DestroyAfterEvents;
    std::mutex m_QueueMutex;
    std::vector<CullingGroup*> m_DestroyQueue;
};

CullingGroupManager& GetCullingGroupManager();

// One piece of spheres, as the jobs see it (for tests and the benchmark):
// bands against the squared distances, then the planes.
void ComputeCullingDistanceBands(const CullingSphere* spheres, uint32_t count, const Vector3f& reference,
                                 const CullingDistance* distances, int distanceCount, uint8_t* states);
void TestCullingSpheresAgainstPlanes(const CullingSphere* spheres, uint32_t count, const CullingParameters& culling,
                                     uint8_t* states);

// A camera's cull: its groups culled after its occlusion queries, events
// sent before its scene culling starts.
void CullCullingGroups(const CullResults& results, int cameraID);
