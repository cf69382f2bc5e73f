/*
 * Sorts the bounding spheres of culling groups into distance bands, tests their visibility and
 * reports what changed to script handlers. Each sphere has one state byte, the band in the low
 * bits and visibility in the top bit. For a camera's cull results, the manager deletes queued
 * groups, splits the spheres of all listed groups over jobs, waits for them and then sends events
 * for the groups that target that camera. Jobs write the current states; the reported states move
 * on when changes are sent, and the difference between the two is the next set of events. A mutex
 * guards the queue of groups to destroy and nothing else, so the other calls must not overlap.
 */
#include "Runtime/Rendering/CullingGroup.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/CullingParameters.h"
#include "Runtime/Rendering/IUmbra.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
CullingGroupScriptingHooks gCullingGroupHooks;
CullingGroupManager gCullingGroupManager;

// Zero means no handle. The caller's variable is set to zero, so a second call does nothing, and
// without a hook the handle is simply forgotten.
void FreeCullingHandle(uint64_t& handle)
{
    if (handle != 0 && gCullingGroupHooks.freeHandle != nullptr)
        gCullingGroupHooks.freeHandle(handle);
    handle = 0;
}

// The modes are bits and combine: 3 asks for both visibility and distances.
const int kCullModeVisibility = 1;
const int kCullModeDistances = 2;

// What the jobs need of one group, gathered before they start. The pointers lead into the group's
// own arrays, so the group must not be resized or deleted until the jobs are done.
struct CullingGroupCullRecord
{
    const CullingSphere* spheres;
    Vector3f referencePoint;
    const CullingDistance* distances;
    int modes;
    int distanceCount;
    bool beyondLastInvisible;
    uint8_t* currentState;
};

// A run of spheres from one group; group is an index into the records. Pieces do not overlap, so
// jobs write states without a lock.
struct CullingGroupPiece
{
    uint32_t start;
    uint32_t count;
    uint32_t group;
};

// Shared by all jobs of one cull and freed by the cleanup function. The culling and occlusion
// pointers are borrowed and must stay valid until the last job ends.
struct CullingGroupJobData
{
    const CullingParameters* culling;
    const OcclusionVisibility* occlusion;
    dynamic_array<CullingGroupCullRecord> records = dynamic_array<CullingGroupCullRecord>(kMemTempJobAlloc);
    dynamic_array<CullingGroupPiece> pieces = dynamic_array<CullingGroupPiece>(kMemTempJobAlloc);
    // Per job: its first piece and the end; pieces[jobFirst[j] .. jobFirst[j + 1]).
    dynamic_array<uint32_t> jobFirst = dynamic_array<uint32_t>(kMemTempJobAlloc);
};

// Tests the cube around each sphere, not the sphere itself, so a sphere may count as visible when
// just a corner of its cube is.
void TestSpheresWithOcclusion(const CullingSphere* spheres, uint32_t count, const OcclusionVisibility& visibility,
                              uint8_t* states)
{
    IUmbra* umbra = GetIUmbra();
    const uint32_t kChunk = 64;
    AABB boxes[kChunk];
    for (uint32_t first = 0; first < count; first += kChunk)
    {
        // The boxes live in a fixed stack array, hence the chunks: 150 spheres go as 64, 64 and
        // 22.
        const uint32_t n = std::min(kChunk, count - first);
        for (uint32_t i = 0; i < n; ++i)
        {
            const CullingSphere& s = spheres[first + i];
            boxes[i] = AABB(Vector3f(s.x, s.y, s.z), Vector3f(s.radius, s.radius, s.radius));
        }
        // Without the occlusion module the spheres lose their visible bit and keep their band.
        if (umbra != nullptr)
            umbra->TestBoxesVisible(boxes, visibility, 0, int(n), states + first, kCullingStateVisible, true);
        else
            for (uint32_t i = 0; i < n; ++i)
                states[first + i] &= uint8_t(~kCullingStateVisible);
    }
}

void CullingGroupJob(void* userData, unsigned jobIndex)
{
    const CullingGroupJobData& data = *static_cast<const CullingGroupJobData*>(userData);
    for (uint32_t p = data.jobFirst[jobIndex]; p < data.jobFirst[jobIndex + 1]; ++p)
    {
        const CullingGroupPiece& piece = data.pieces[p];
        const CullingGroupCullRecord& record = data.records[piece.group];
        const CullingSphere* spheres = record.spheres + piece.start;
        uint8_t* states = record.currentState + piece.start;
        // Must come before visibility: it writes the whole byte, which would wipe a visible bit
        // set earlier. Without this mode the old band bits stay.
        if ((record.modes & kCullModeDistances) != 0)
            ComputeCullingDistanceBands(spheres, piece.count, record.referencePoint, record.distances,
                                        record.distanceCount, states);
        // When visibility is not asked for, the bit is cleared, so no result from an earlier cull
        // lingers.
        if ((record.modes & kCullModeVisibility) != 0)
        {
            if (data.occlusion != nullptr)
                TestSpheresWithOcclusion(spheres, piece.count, *data.occlusion, states);
            else
                TestCullingSpheresAgainstPlanes(spheres, piece.count, *data.culling, states);
        }
        else
            for (uint32_t i = 0; i < piece.count; ++i)
                states[i] &= uint8_t(~kCullingStateVisible);
        // Bands run from 0 to distanceCount: with three distances, band 3 is past the last one and
        // its spheres are made invisible. This has to follow the visibility test, which would set
        // the bit again.
        if (record.beyondLastInvisible)
            for (uint32_t i = 0; i < piece.count; ++i)
                if ((states[i] & kCullingStateBandMask) >= record.distanceCount)
                    states[i] &= uint8_t(~kCullingStateVisible);
    }
}

void CullingGroupJobCleanup(void* userData)
{
    QUELT_DELETE(static_cast<CullingGroupJobData*>(userData), kMemTempJobAlloc);
}
} // namespace

// The hooks are copied, so the caller's struct need not live on. Null goes back to empty hooks.
void SetCullingGroupScriptingHooks(const CullingGroupScriptingHooks* hooks)
{
    gCullingGroupHooks = hooks != nullptr ? *hooks : CullingGroupScriptingHooks();
}

CullingGroupManager& GetCullingGroupManager()
{
    return gCullingGroupManager;
}

// --- Sphere routines ---

void ComputeCullingDistanceBands(const CullingSphere* spheres, uint32_t count, const Vector3f& reference,
                                 const CullingDistance* distances, int distanceCount, uint8_t* states)
{
    // Four spheres a step, lane by lane; the tail goes through a copy so
    // that only its own bytes are written.
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        float m[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            const CullingSphere& s = spheres[i + lane];
            const float dx = s.x - reference.x, dy = s.y - reference.y, dz = s.z - reference.z;
            // Squared distance less squared radius, which needs no root. At distance 5 with radius
            // 3 it is 25 - 9 = 16. It is negative when the reference point is inside the sphere,
            // and such a sphere lands in band 0.
            m[lane] = dx * dx + dy * dy + dz * dz - s.radius * s.radius;
        }
        int band[4] = {0, 0, 0, 0};
        // The band is the number of distances passed. This works as an index because they are
        // stored in ascending order. With squares 1, 16 and 100 and a value of 16 the band is 1,
        // since an equal distance is not yet passed.
        for (int d = 0; d < distanceCount; ++d)
            for (int lane = 0; lane < 4; ++lane)
                band[lane] += distances[d].squared[lane] < m[lane] ? 1 : 0;
        for (int lane = 0; lane < 4; ++lane)
            states[i + lane] = uint8_t(band[lane]);
    }
    if (i < count)
    {
        // One to three spheres are left. The unused lanes hold zeros and their results are not
        // copied back. The inner call gets exactly four, so it does not recurse again.
        CullingSphere tail[4] = {};
        uint8_t tailStates[4] = {};
        std::memcpy(tail, spheres + i, (count - i) * sizeof(CullingSphere));
        ComputeCullingDistanceBands(tail, 4, reference, distances, distanceCount, tailStates);
        std::memcpy(states + i, tailStates, count - i);
    }
}

// A sphere is visible unless it lies wholly outside some plane: with radius 2 a plane value of -2
// still passes and -2.5 does not. The normals must have unit length for this to be a distance.
// With no planes every sphere is visible, and the band bits are kept in both loops.
void TestCullingSpheresAgainstPlanes(const CullingSphere* spheres, uint32_t count, const CullingParameters& culling,
                                     uint8_t* states)
{
    const int planeCount = culling.cullingPlaneCount;
    // Four spheres a step against every plane, without branches, so that
    // the lanes vectorise; the tail one by one.
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        int inside[4] = {1, 1, 1, 1};
        for (int p = 0; p < planeCount; ++p)
        {
            const Plane& plane = culling.cullingPlanes[p];
            for (int lane = 0; lane < 4; ++lane)
            {
                const CullingSphere& s = spheres[i + lane];
                const float d = plane.normal.x * s.x + plane.normal.y * s.y + plane.normal.z * s.z + plane.distance;
                inside[lane] &= d >= -s.radius ? 1 : 0;
            }
        }
        // The shift puts 0 or 1 into bit 7, so this relies on the visible flag being that bit, as
        // QueryIndices does.
        for (int lane = 0; lane < 4; ++lane)
            states[i + lane] = uint8_t((states[i + lane] & kCullingStateBandMask) | (inside[lane] << 7));
    }
    for (; i < count; ++i)
    {
        const CullingSphere& s = spheres[i];
        bool visible = true;
        // Stops at the first plane that rejects the sphere; the result is the same as in the loop
        // of four.
        for (int p = 0; p < planeCount && visible; ++p)
        {
            const Plane& plane = culling.cullingPlanes[p];
            visible = plane.normal.x * s.x + plane.normal.y * s.y + plane.normal.z * s.z + plane.distance >= -s.radius;
        }
        states[i] = visible ? uint8_t(states[i] | kCullingStateVisible) : uint8_t(states[i] & ~kCullingStateVisible);
    }
}

// --- CullingGroup ---

CullingGroup::CullingGroup()
    : m_CurrentState(kMemDynamicArray), m_ReportedState(kMemDynamicArray), m_Distances(kMemDynamicArray)
{
    // A new group is in the manager's list from the start, so it is culled without a call to
    // SetEnabled.
    GetCullingGroupManager().AddGroup(*this);
}

CullingGroup::~CullingGroup()
{
    // Leaves the list before the memory goes, or the manager would keep a dangling pointer.
    if (IsEnabled())
        GetCullingGroupManager().RemoveGroup(*this);
    FreeCullingHandle(m_SphereArrayHandle);
    FreeCullingHandle(m_ManagedObject);
}

void CullingGroup::SetEnabled(bool enable)
{
    // Keeps a group from being listed twice, as it can remember just one index.
    if (IsEnabled() == enable)
        return;
    if (enable)
        GetCullingGroupManager().AddGroup(*this);
    else
        GetCullingGroupManager().RemoveGroup(*this);
}

void CullingGroup::SetBoundingSpheres(CullingSphere* data, uint32_t length, uint64_t handle)
{
    // The group takes over the handle that comes with a new array and frees the one for the old
    // array.
    if (data != m_Spheres)
    {
        m_Spheres = data;
        FreeCullingHandle(m_SphereArrayHandle);
        m_SphereArrayHandle = handle;
    }
    else if (handle != 0 && handle != m_SphereArrayHandle)
    {
        // Same array again: one handle is enough.
        FreeCullingHandle(handle);
    }
    // The length has to be set before the count, which is checked against it. A null array gives 0
    // for both.
    m_SphereArrayLength = data != nullptr ? length : 0;
    SetBoundingSphereCount(m_SphereArrayLength);
}

void CullingGroup::SetBoundingSphereCount(uint32_t count)
{
    // A count that is too large changes nothing: the old count and states stay.
    if (count > m_SphereArrayLength)
    {
        WarningString("Bounding sphere count must be less or equal to the bounding sphere array.");
        return;
    }
    // Both state arrays keep the length of the sphere count. New entries are 0 in both, band 0 and
    // not visible, so a sphere is reported once a cull gives it another state.
    m_CurrentState.resize_initialized(count, 0);
    m_ReportedState.resize_initialized(count, 0);
    m_SphereCount = count;
}

// Fills the gap with the last sphere, so order is not kept: with five spheres, erasing index 1
// moves sphere 4 into slot 1. This writes to the caller's array too.
void CullingGroup::EraseSwapBack(uint32_t index)
{
    if (index >= m_SphereCount)
    {
        ErrorString("CullingGroup index is out of bounds");
        return;
    }
    const uint32_t last = --m_SphereCount;
    m_CurrentState[index] = m_CurrentState[last];
    // The reported state moves along with the sphere; otherwise the next events would compare it
    // with the erased sphere's state.
    m_ReportedState[index] = m_ReportedState[last];
    m_Spheres[index] = m_Spheres[last];
    m_CurrentState.resize_uninitialized(last);
    m_ReportedState.resize_uninitialized(last);
}

void CullingGroup::SetBoundingDistances(const float* values, int count)
{
    // Null or a negative count clears the distances.
    if (values == nullptr || count < 0)
        count = 0;
    if (count > kMaxCullingGroupDistances)
    {
        ErrorString(Format("CullingGroup only supports a maximum of %i bounding distances.", kMaxCullingGroupDistances)
                        .c_str());
        return;
    }
    // All checks come before the first write, so a rejected call keeps the old distances. Equal
    // neighbours are allowed and leave the band between them empty.
    for (int i = 1; i < count; ++i)
        if (values[i - 1] > values[i])
        {
            ErrorString("CullingGroup bounding distances must be sorted in ascending order.");
            return;
        }
    // Each squared distance is stored once per lane, so the band loop can compare four spheres
    // with one entry.
    m_Distances.resize_uninitialized(size_t(count));
    for (int i = 0; i < count; ++i)
        for (float& lane : m_Distances[i].squared)
            lane = values[i] * values[i];
    // No finite sphere gets past an infinite distance, so there is no outer band to hide.
    m_LastDistanceInfinite = count > 0 && values[count - 1] >= std::numeric_limits<float>::infinity();
}

Vector3f CullingGroup::GetDistanceReferencePoint() const
{
    if (m_ReferenceTransform != 0)
    {
        Object* object = PPtrBase::Dereference(m_ReferenceTransform);
        // A transform that is gone, or an ID that names another kind of object, falls back to the
        // fixed point.
        if (object != nullptr && object->IsDerivedFrom(ClassID(Transform)))
            return static_cast<Transform*>(object)->GetPosition();
    }
    return m_ReferencePoint;
}

// Bit 1 of options ignores visibility and bit 2 ignores the band; 3 matches every sphere. With a
// null result the matches are just counted.
int CullingGroup::QueryIndices(bool visible, int distanceIndex, int options, int* result, int resultLength,
                               int firstIndex) const
{
    if (firstIndex < 0)
        return 0;
    // 64 bits, because firstIndex plus resultLength can exceed an int. With a result array at most
    // resultLength spheres are looked at, so the writes stay within it.
    int64_t end = m_SphereCount;
    if (result != nullptr)
        end = std::min<int64_t>(end, int64_t(firstIndex) + std::max(resultLength, 0));
    int found = 0;
    for (int64_t i = firstIndex; i < end; ++i)
    {
        const uint8_t s = m_CurrentState[size_t(i)];
        const bool visibleMatches = (options & 1) != 0 || ((s >> 7) != 0) == visible;
        const bool bandMatches = (options & 2) != 0 || (s & kCullingStateBandMask) == distanceIndex;
        if (visibleMatches && bandMatches)
        {
            if (result != nullptr)
                result[found] = int(i);
            ++found;
        }
    }
    return found;
}

void CullingGroup::SendChanges(bool visibleOnly)
{
    dynamic_array<CullingStateChange> records(kMemTempAlloc);
    for (uint32_t i = 0; i < m_SphereCount; ++i)
    {
        const uint8_t c = m_CurrentState[i];
        const uint8_t p = m_ReportedState[i];
        // In the visible pass, a sphere that has just gone out of sight is skipped and stays
        // unreported, so the second pass still finds the difference.
        if (c == p || (visibleOnly && (c & kCullingStateVisible) == 0))
            continue;
        CullingStateChange change = {int32_t(i), p, c, {0, 0}};
        records.push_back(change);
        // Marked as reported before the handler runs, so events sent from inside a handler do not
        // repeat the change. This happens even when there is no handler to call.
        m_ReportedState[i] = c;
    }
    // Called after the loop with a local copy of the changes, so the handler may resize the
    // group's arrays. It is called with a count of 0 when nothing changed.
    if (gCullingGroupHooks.sendEvents != nullptr && m_ManagedObject != 0)
        gCullingGroupHooks.sendEvents(m_ManagedObject, records.data(), int(records.size()));
}

void CullingGroup::SendVisibleChanges()
{
    SendChanges(true);
}

void CullingGroup::SendRemainingChanges()
{
    SendChanges(false);
}

// --- CullingGroupManager ---

void CullingGroupManager::AddGroup(CullingGroup& group)
{
    group.SetManagerIndex(int(m_Groups.size()));
    m_Groups.push_back(&group);
}

void CullingGroupManager::RemoveGroup(CullingGroup& group)
{
    const int index = group.GetManagerIndex();
    // The pointer check makes removing a group that is not listed do nothing.
    if (index < 0 || size_t(index) >= m_Groups.size() || m_Groups[index] != &group)
        return;
    CullingGroup* last = m_Groups.back();
    // The last group takes the free slot, so removal needs no shifting but changes the order of
    // the list.
    m_Groups[index] = last;
    last->SetManagerIndex(index);
    m_Groups.pop_back();
    // Has to come last: when the group is itself the last entry, the line above has just given it
    // a valid index again.
    group.SetManagerIndex(-1);
}

// One job per 256 spheres, at most 16 and at most two per worker plus two. 1000 spheres on 4
// workers give min(10, 4, 16) = 4 jobs of 250; 10000 on 8 give min(18, 40, 16) = 16 jobs of 625.
// The capacity is rounded up, so the jobs together have room for every sphere.
void CullingGroupManager::CalculateJobSplit(uint32_t total, unsigned workers, uint32_t& jobs, uint32_t& capacity)
{
    if (workers == 0)
        jobs = 1;
    else
        jobs = std::min<uint32_t>({2 * workers + 2, (total + 255) / 256, 16u});
    jobs = std::max<uint32_t>(jobs, 1);
    capacity = (total + jobs - 1) / jobs;
}

// Returns true just when jobs were scheduled, and then the caller must wait on the fence. False
// means there was nothing to do or the work has already run on this thread.
bool CullingGroupManager::ScheduleCulling(const CullingGroupCullInputs& inputs, JobGroupID& fence)
{
    if (m_Groups.empty())
        return false;
    CullingGroupJobData* data = QUELT_NEW(CullingGroupJobData, kMemTempJobAlloc)();
    data->culling = inputs.culling;
    data->occlusion = inputs.occlusion;
    // The records start uninitialised, so the loop has to set every field on both branches below.
    data->records.resize_uninitialized(m_Groups.size());
    uint64_t total = 0;
    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        CullingGroup& group = *m_Groups[g];
        CullingGroupCullRecord& record = data->records[g];
        record.spheres = group.GetSpheres();
        record.currentState = group.GetCurrentState();
        record.modes = group.GetCullModes();
        // A group that targets another camera still gets its distance bands in this cull, but no
        // visibility test.
        if ((record.modes & kCullModeVisibility) != 0 && group.GetTargetCamera() != inputs.cameraID)
            record.modes &= ~kCullModeVisibility;
        // Without planes there is nothing to test against.
        if (inputs.culling == nullptr && inputs.occlusion == nullptr)
            record.modes &= ~kCullModeVisibility;
        if ((record.modes & kCullModeDistances) != 0)
        {
            record.referencePoint = group.GetDistanceReferencePoint();
            record.distanceCount = group.GetDistanceCount();
            record.distances = group.GetDistances();
            record.beyondLastInvisible = !group.IsLastDistanceInfinite();
        }
        else
        {
            record.referencePoint = Vector3f(0, 0, 0);
            record.distanceCount = 0;
            record.distances = nullptr;
            record.beyondLastInvisible = false;
        }
        total += record.spheres != nullptr ? group.GetSphereCount() : 0;
    }
    // Pieces and the split count in 32 bits, so a larger total is refused. No job will run the
    // cleanup on this path, so the data is freed here.
    if (total == 0 || total > 0xFFFFFFFFu)
    {
        QUELT_DELETE(data, kMemTempJobAlloc);
        return false;
    }
    uint32_t jobs = 0, capacity = 0;
    CalculateJobSplit(uint32_t(total), GetJobQueueThreadCount(), jobs, capacity);

    // Consecutive pieces per job, at most capacity spheres in all; a group
    // may span jobs and a job may hold several groups.
    data->jobFirst.resize_initialized(jobs + 1, 0);
    // Groups of 300 and 500 spheres on 4 workers give 4 jobs of 200. Job 0 takes 200 of the first
    // group, job 1 its last 100 and 100 of the second, jobs 2 and 3 take 200 each. jobFirst ends
    // up as 0, 1, 3, 4, 5.
    uint32_t job = 0, inJob = 0;
    for (size_t g = 0; g < m_Groups.size(); ++g)
    {
        const uint32_t count = data->records[g].spheres != nullptr ? m_Groups[g]->GetSphereCount() : 0;
        uint32_t start = 0;
        while (start < count)
        {
            // Moves on when another sphere needs room, not when a job fills up, so the job number
            // stays below the job count.
            if (inJob == capacity)
            {
                ++job;
                inJob = 0;
                data->jobFirst[job] = uint32_t(data->pieces.size());
            }
            const uint32_t n = std::min(count - start, capacity - inJob);
            data->pieces.push_back(CullingGroupPiece{start, n, uint32_t(g)});
            start += n;
            inJob += n;
        }
    }
    // Closes the range of the last job that got work; a job after it would get an empty range.
    for (uint32_t j = job + 1; j <= jobs; ++j)
        data->jobFirst[j] = uint32_t(data->pieces.size());

    if (!JobQueueExists())
    {
        for (uint32_t j = 0; j < jobs; ++j)
            CullingGroupJob(data, j);
        CullingGroupJobCleanup(data);
        return false;
    }
    // From here the cleanup function owns the data, so it must not be touched again.
    ScheduleJobForEachDependsOn(fence, CullingGroupJob, data, jobs, inputs.dependency, CullingGroupJobCleanup);
    return true;
}

void CullingGroupManager::CullAndSendEvents(const CullingGroupCullInputs& inputs)
{
    // Runs before the groups are gathered, so that no job gets pointers into a group about to be
    // deleted.
    DestroyQueuedGroups();
    JobGroupID fence;
    // Events read the states that the jobs write, and handlers may resize them, so the jobs have
    // to be finished first.
    if (ScheduleCulling(inputs, fence))
        WaitForJobGroupAndClear(fence);

    // Handlers may disable, re-enable or dispose groups: walk a copy, skip
    // those that left the list, and delete disposed ones afterwards.
    std::vector<CullingGroup*> snapshot(m_Groups.begin(), m_Groups.end());
    // A handler may start another cull. The inner call must neither clear the flag nor delete
    // groups, as the outer loop still holds pointers to them.
    const bool outer = !m_SendingEvents;
    m_SendingEvents = true;
    for (CullingGroup* group : snapshot)
    {
        if (std::find(m_DestroyAfterEvents.begin(), m_DestroyAfterEvents.end(), group) != m_DestroyAfterEvents.end())
            continue;
        if (!group->IsEnabled() || group->GetTargetCamera() != inputs.cameraID || inputs.cameraID == 0)
            continue;
        group->SendVisibleChanges();
        // Checked again because the handler just called may have disposed this very group.
        if (std::find(m_DestroyAfterEvents.begin(), m_DestroyAfterEvents.end(), group) != m_DestroyAfterEvents.end())
            continue;
        group->SendRemainingChanges();
    }
    if (outer)
    {
        m_SendingEvents = false;
        std::vector<CullingGroup*> doomed;
        // The list is moved to a local one before deleting, so nothing can change it while it is
        // walked.
        doomed.swap(m_DestroyAfterEvents);
        for (CullingGroup* group : doomed)
            QUELT_DELETE(group, kMemCulling);
    }
}

// While events are being sent, the group leaves the manager's list at once but its memory stays
// until the outermost call ends. It is noted once even when disposed twice; otherwise it would be
// deleted twice.
void CullingGroupManager::DestroyGroup(CullingGroup* group)
{
    if (group == nullptr)
        return;
    if (m_SendingEvents)
    {
        group->SetEnabled(false);
        if (std::find(m_DestroyAfterEvents.begin(), m_DestroyAfterEvents.end(), group) == m_DestroyAfterEvents.end())
            m_DestroyAfterEvents.push_back(group);
        return;
    }
    QUELT_DELETE(group, kMemCulling);
}

// Just notes the pointer under the lock. The group stays listed and allocated until the queue is
// next emptied.
void CullingGroupManager::QueueDestroyFromAnyThread(CullingGroup* group)
{
    if (group == nullptr)
        return;
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    m_DestroyQueue.push_back(group);
}

void CullingGroupManager::DestroyQueuedGroups()
{
    std::vector<CullingGroup*> queued;
    {
        // The lock covers the swap alone. Deleting calls the handle hook, and if that queued
        // another group while the lock was held, the thread would block on itself.
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        queued.swap(m_DestroyQueue);
    }
    for (CullingGroup* group : queued)
        DestroyGroup(group);
}

size_t CullingGroupManager::GetQueuedDestroyCount()
{
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    return m_DestroyQueue.size();
}

void CullCullingGroups(const CullResults& results, int cameraID)
{
    CullingGroupManager& manager = GetCullingGroupManager();
    // The queue is checked too, since a disabled group waiting there is not in the list and would
    // otherwise stay until some other group exists.
    if (manager.GetGroups().empty() && manager.GetQueuedDestroyCount() == 0)
        return;
    CullingGroupCullInputs inputs;
    inputs.culling = &results.sceneCullParameters;
    inputs.cameraID = cameraID;
    // Null makes the jobs test against the frustum planes instead.
    inputs.occlusion = results.useOcclusionCulling ? results.occlusionVisibility : nullptr;
    // The jobs read the occlusion result, so they may not start before it is ready.
    inputs.dependency = results.occlusionFence;
    manager.CullAndSendEvents(inputs);
}
