/*
 * Turns each group's screen heights into distances once, then picks a LOD per camera by comparing
 * them with a scaled camera distance. Entries and the cameras' mask and fade arrays share one
 * index, so adding, removing and clearing change them together; index 0 is a placeholder. A
 * camera's mask has one bit for a settled level and two neighbouring bits during a cross-fade,
 * with the fade as the weight of the finer level. Animated fades use the previous mask as their
 * state, so the arrays persist between updates. CalculateLODFade finally turns mask and fade into
 * a renderer's value.
 */
#include "Runtime/Lighting/LOD/LODGroupManager.h"

#include "Runtime/Core/Allocator/VersionedIndexAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Lighting/LOD/LODGroup.h"
#include "Runtime/Objects/ITerrainManager.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Storage/Files/SystemFunctions.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
VersionedIndexAllocator* gManagerIndices = nullptr;
// One more than the highest manager index handed out. It does not shrink when a manager goes, so
// arrays of this size fit the indices still in use.
size_t gManagerSlotCount = 0;
LODGroupManager* gGlobalManager = nullptr;

VersionedIndexAllocator& ManagerIndices()
{
    if (gManagerIndices == nullptr)
        gManagerIndices = QUELT_NEW(VersionedIndexAllocator, kMemRenderer)(kMemRenderer);
    return *gManagerIndices;
}

// Does nothing if the manager exists, since both the startup hook and the first use may call it.
void CreateGlobalManager(void*)
{
    if (gGlobalManager == nullptr)
        gGlobalManager = QUELT_NEW(LODGroupManager, kMemRenderer)(kMemRenderer);
}

// The manager goes first because its destructor returns its index to the allocator released below.
void DestroyGlobalManager(void*)
{
    QUELT_DELETE(gGlobalManager, kMemRenderer);
    gGlobalManager = nullptr;
    if (gManagerIndices != nullptr)
    {
        gManagerIndices->Release();
        QUELT_DELETE(gManagerIndices, kMemRenderer);
        gManagerIndices = nullptr;
        gManagerSlotCount = 0;
    }
}

StaticInitCleanupRegistrar gGlobalManagerRegistrar(CreateGlobalManager, DestroyGlobalManager, 0);

// Markers share a float field with real fade lengths, so they are recognised by their bits and not
// by value.
bool IsAnimatedMarker(uint32_t bits)
{
    return bits == kLODFadeMarkerAnimated || bits == kLODFadeMarkerAnimatedBoth;
}

// Whether the group's last LOD is a single billboard renderer.
bool LastLODIsBillboard(const LODGroup& group)
{
    const int count = group.GetLODCount();
    if (count == 0)
        return false;
    const LOD& last = group.GetLOD(count - 1);
    if (last.renderers.size() != 1)
        return false;
    Object* object = PPtrBase::Dereference(last.renderers[0].renderer.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(int(ClassID(BillboardRenderer)));
}
} // namespace

LODGroupManager::LODGroupManager(MemLabelIdentifier label) : m_Label(label), m_Entries(label), m_CameraStates(label)
{
    // The allocator keeps slot 0 for itself: the first manager gets index 0.
    m_IndexHandle = ManagerIndices().Allocate();
    m_ManagerIndex = int(VersionedIndexAllocator::GetIndex(m_IndexHandle)) - 1;
    gManagerSlotCount = std::max(gManagerSlotCount, size_t(m_ManagerIndex) + 1);
    // The placeholder at index 0, which lets a group's index 0 mean that it has no entry.
    m_Entries.push_back(LODGroupEntry());
}

LODGroupManager::~LODGroupManager()
{
    for (CameraLODState* state : m_CameraStates)
        QUELT_DELETE(state, m_Label);
    m_CameraStates.clear();
    // A manager that outlives the global cleanup finds no allocator and has nothing to return.
    if (gManagerIndices != nullptr && gManagerIndices->IsValid(m_IndexHandle))
        gManagerIndices->Free(m_IndexHandle);
}

double LODGroupManager::Now() const
{
    return m_Clock != nullptr ? m_Clock() : GetTimeSinceStartup();
}

// Appends the entry and a zero mask and fade for each known camera. The arrays may move as they
// grow, so a LODDataArray obtained earlier must not be used afterwards.
int LODGroupManager::AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    const int index = int(m_Entries.size());
    m_Entries.push_back(LODGroupEntry());
    UpdateLODGroupParameters(index, group, worldReferencePoint, worldSize);
    for (CameraLODState* state : m_CameraStates)
    {
        state->masks.push_back(0);
        state->fades.push_back(0.0f);
    }
    m_Entries[index].forcedMask = 0;
    return index;
}

// Fills the gap with the last entry, so the other indices stay put. With entries 0 to 4, removing
// 2 tells the group at 4 that it is now 2, copies its entry, mask and fade there and drops slot 4;
// its running fade goes on. Index 0 and indices out of range are ignored.
void LODGroupManager::RemoveLODGroup(int index)
{
    if (index <= 0 || size_t(index) >= m_Entries.size())
        return;
    const size_t last = m_Entries.size() - 1;
    if (size_t(index) != last && m_Entries[last].group != nullptr)
        m_Entries[last].group->SetLODGroupIndex(index);
    m_Entries[index] = m_Entries[last];
    m_Entries.pop_back();
    for (CameraLODState* state : m_CameraStates)
    {
        state->masks[index] = state->masks[last];
        state->fades[index] = state->fades[last];
        state->masks.pop_back();
        state->fades.pop_back();
    }
}

void LODGroupManager::UpdateLODGroupParameters(int index, LODGroup& group, const Vector3f& worldReferencePoint,
                                               float worldSize)
{
    LODGroupEntry& entry = m_Entries[index];
    entry.worldReferencePoint = worldReferencePoint;
    entry.worldSize = worldSize;
    entry.cullDistance = 0.0f;
    const int count = std::min(group.GetLODCount(), kMaximumLODLevels);
    entry.lodCount = count;
    entry.group = &group;

    const int fadeMode = group.GetFadeMode();
    // In percentage mode the levels before this one report their progress and the rest cross-fade.
    // With four levels this is 3, or 2 when the last is a billboard, so that the change to the
    // billboard is a cross-fade too.
    int firstAnimated = 0;
    if (fadeMode == kLODFadeModePercentage)
    {
        if (count == 0)
            firstAnimated = 0;
        else if (LastLODIsBillboard(group))
            firstAnimated = std::max(count, 2) - 2;
        else
            firstAnimated = count - 1;
    }
    bool animate = group.GetAnimateCrossFading();
    // An animated fade-out needs the bit after the last level to stand for nothing shown, and
    // eight levels leave no such bit in a byte.
    if (animate && count == kMaximumLODLevels)
    {
        WarningStringObject(Format("Animated Cross-fading is disabled for LODGroups with %d LODs.", count).c_str(),
                            group.GetInstanceID());
        animate = false;
    }
    const bool noFades = std::fabs(worldSize) <= 1e-6f;

    for (int i = 0; i < kMaximumLODLevels; ++i)
    {
        entry.lodDistances[i] = 0.0f;
        entry.fadeParameters[i] = 0.0f;
    }
    for (int i = 0; i < count; ++i)
    {
        const LOD& lod = group.GetLOD(i);
        const float h = lod.screenRelativeHeight;
        // The scaled distance at which the object's height falls to h of the view: size 2 gives 4
        // for h = 0.5 and 8 for h = 0.25.
        const float d = worldSize / h;
        entry.cullDistance = std::max(entry.cullDistance, d);
        entry.lodDistances[i] = d;
        entry.fadeParameters[i] = 0.0f;
        if (noFades)
            continue;
        if (fadeMode == kLODFadeModeNone)
            continue;
        if (fadeMode == kLODFadeModePercentage && i < firstAnimated)
            entry.fadeParameters[i] = LODFadeMarkerToFloat(kLODFadeMarkerPercentage);
        else if (animate)
            entry.fadeParameters[i] =
                LODFadeMarkerToFloat(i > firstAnimated ? kLODFadeMarkerAnimatedBoth : kLODFadeMarkerAnimated);
        else if (lod.fadeTransitionWidth > 1e-5f)
        {
            // Length of the fade zone that ends at d. With size 2, h = 0.25, u = 0.5 and width
            // 0.6, the zone starts at height 0.4, distance 5, and ends at 8, so 3 is stored.
            const float u = i == 0 ? 1.0f : group.GetLOD(i - 1).screenRelativeHeight;
            entry.fadeParameters[i] = d - worldSize / (h + (u - h) * lod.fadeTransitionWidth);
        }
    }
}

void LODGroupManager::Reserve(size_t count)
{
    m_Entries.reserve(count);
    for (CameraLODState* state : m_CameraStates)
    {
        state->masks.reserve(count);
        state->fades.reserve(count);
    }
}

// Keeps slot 0 in each array, so the first group added afterwards gets index 1 again.
void LODGroupManager::Clear()
{
    m_Entries.resize_uninitialized(1);
    for (CameraLODState* state : m_CameraStates)
    {
        state->masks.resize_uninitialized(1);
        state->fades.resize_uninitialized(1);
    }
}

// Finds or creates the camera's state and returns pointers into it, not a copy. They hold until
// groups are added or the state is removed.
LODDataArray LODGroupManager::GetCameraLODData(const LODParameters& parameters, const void* camera, float deltaTime)
{
    CameraLODState* state = nullptr;
    for (CameraLODState* s : m_CameraStates)
        if (s->camera == camera)
        {
            state = s;
            break;
        }
    if (state == nullptr)
    {
        state = QUELT_NEW(CameraLODState, m_Label)();
        state->camera = camera;
        state->masks.set_memory_label(m_Label);
        state->fades.set_memory_label(m_Label);
        state->masks.resize_initialized(m_Entries.size(), 0);
        state->fades.resize_initialized(m_Entries.size(), 0.0f);
        m_CameraStates.push_back(state);
    }
    const double now = Now();
    // Calls within a millisecond of the last update reuse its result, so repeated requests do not
    // advance the animated fades twice.
    if (now - state->lastUpdateTime > 0.001)
    {
        state->lastUpdateTime = now;
        CalculateLODMasks(parameters, deltaTime, state->masks.data(), state->fades.data());
    }
    LODDataArray result;
    result.activeMasks = state->masks.data();
    result.fades = state->fades.data();
    result.count = m_Entries.size();
    return result;
}

void LODGroupManager::RemoveUnusedCameraData()
{
    const double now = Now();
    for (size_t i = 0; i < m_CameraStates.size();)
    {
        // A camera idle for longer than a whole cross-fade has no fade worth resuming. The index
        // stays put after a removal, because the state moved into the slot has not been tested
        // yet.
        if (float(now - m_CameraStates[i]->lastUpdateTime) > m_CrossFadeAnimationDuration)
        {
            QUELT_DELETE(m_CameraStates[i], m_Label);
            m_CameraStates[i] = m_CameraStates.back();
            m_CameraStates.pop_back();
        }
        else
            ++i;
    }
}

void LODGroupManager::RemoveCamera(const void* camera)
{
    for (size_t i = 0; i < m_CameraStates.size(); ++i)
        if (m_CameraStates[i]->camera == camera)
        {
            QUELT_DELETE(m_CameraStates[i], m_Label);
            m_CameraStates[i] = m_CameraStates.back();
            m_CameraStates.pop_back();
            return;
        }
}

void LODGroupManager::CalculateLODMasks(const LODParameters& parameters, float deltaTime, uint8_t* masks,
                                        float* fades) const
{
    float scale;
    if (parameters.isOrthographic)
        scale = 2.0f * parameters.orthographicSize;
    else
        scale = 2.0f * std::tan(parameters.fieldOfView / 360.0f * 2.0f * float(M_PI) * 0.5f);
    // Distances are multiplied by the view height at unit distance, which matches the stored ones:
    // at a 90 degree field of view the scale is 2, so 3 units away counts as 6. A bias of 2 halves
    // that, and levels last twice as far.
    scale /= m_LODBias;
    fades[0] = 0.0f;
    const int startLOD = m_MaximumLODLevel;
    // Clamped so that the shift stays within the byte.
    const uint8_t startBit = uint8_t(1u << std::min(std::max(startLOD, 0), 7));
    const float step = deltaTime / m_CrossFadeAnimationDuration;
    const float scaleSquared = scale * scale;
    for (size_t i = 1; i < m_Entries.size(); ++i)
    {
        const LODGroupEntry& entry = m_Entries[i];
        float distance;
        // Size on screen does not depend on position here, so all groups are compared with the
        // same value.
        if (parameters.isOrthographic)
            distance = scale;
        else
        {
            const Vector3f delta = entry.worldReferencePoint - parameters.cameraPosition;
            distance = std::sqrt((delta.x * delta.x + delta.y * delta.y + delta.z * delta.z) * scaleSquared);
        }
        SelectLOD(entry, distance, startLOD, startBit, step, masks[i], fades[i]);
    }
}

// Moves a fade towards level b on by one step, reading from the old mask where it came from.
// Returns false if that mask is neither a neighbour of b nor a pair with one, as for a new camera,
// a jump over a level or a level already settled; the caller then shows b at once.
bool AdvanceAnimatedCrossFade(uint32_t markerBits, uint8_t b, float step, uint8_t& mask, float& fade)
{
    if (step <= 0.0f)
        return false;
    const uint8_t previous = uint8_t(b >> 1);
    const uint8_t next = uint8_t(b << 1);
    if ((markerBits & 2u) != 0)
    {
        if (mask == previous)
        {
            // From the finer level the fade falls from 1 to 0. With a step of 0.4, mask 1 becomes
            // 3 at 1.0, then 0.6, then 0.2, and the next update settles on 2.
            mask = uint8_t(previous | b);
            fade = 1.0f;
            return true;
        }
        if (mask == uint8_t(previous | b))
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                mask = b;
                fade = 0.0f;
            }
            return true;
        }
    }
    if (mask == next)
    {
        // From the coarser level b is the finer of the pair, so its weight rises from 0 to 1.
        mask = uint8_t(b | next);
        fade = 0.0f;
        return true;
    }
    if (mask == uint8_t(b | next))
    {
        fade += step;
        if (fade >= 1.0f)
        {
            mask = b;
            fade = 0.0f;
        }
        return true;
    }
    return false;
}

void SelectLOD(const LODGroupEntry& entry, float distance, int startLOD, uint8_t startBit, float step, uint8_t& mask,
               float& fade)
{
    // A forced LOD overrides both the distance and the culling.
    if (entry.forcedMask != 0)
    {
        mask = uint8_t(entry.forcedMask & 0xFFu);
        fade = 0.0f;
        return;
    }
    const int count = entry.lodCount;
    if (!(distance > entry.cullDistance) && startLOD < count)
    {
        uint8_t b = startBit;
        int selected = -1;
        // Starting above 0 leaves out the finer levels, so a near camera gets level startLOD. The
        // bit moves along with i.
        for (int i = std::max(startLOD, 0); i < count; ++i, b = uint8_t(b << 1))
            if (distance < entry.lodDistances[i])
            {
                selected = i;
                break;
            }
        // Reached at exactly the cull distance, which passes the first test but is not less than
        // the distance of a level.
        if (selected < 0)
        {
            mask = 0;
            fade = 0.0f;
            return;
        }
        const float d = entry.lodDistances[selected];
        const float p = entry.fadeParameters[selected];
        const uint32_t bits = LODFadeFloatBits(p);
        const uint8_t next = uint8_t(b << 1);
        // Tested before the markers, so a marker must not compare greater than zero as a float.
        if (p > 0.0f)
        {
            if (p > d - distance)
            {
                // Continuing with d = 8 and p = 3 at level 1: distance 6.5 gives mask 2 | 4 = 6
                // and fade 1.5 / 3 = 0.5. After the last level the second bit has no renderers, so
                // the object fades out to nothing.
                mask = uint8_t(b | next);
                fade = (d - distance) / p;
            }
            else
            {
                mask = b;
                fade = 0.0f;
            }
        }
        else if (bits == kLODFadeMarkerPercentage)
        {
            mask = b;
            // Progress through the level's range; level 0 begins at the world size, the distance
            // for height 1. Between 4 and 8, distance 5 gives 0.25.
            const float q = selected >= 1 ? entry.lodDistances[selected - 1] : entry.worldSize;
            fade = (distance - q) / (d - q);
        }
        else if (IsAnimatedMarker(bits))
        {
            if (!AdvanceAnimatedCrossFade(bits, b, step, mask, fade))
            {
                mask = b;
                fade = 0.0f;
            }
        }
        else
        {
            mask = b;
            fade = 0.0f;
        }
        return;
    }
    // Culled.
    if (count > 0 && IsAnimatedMarker(LODFadeFloatBits(entry.fadeParameters[count - 1])))
    {
        // The bit after the last level stands for nothing shown: with three levels c is 8 and h is
        // 4. The fade-out ends on c and not on 0, so that a return to the last level finds its
        // coarser neighbour in the mask and fades in.
        const uint8_t c = uint8_t(1u << count);
        const uint8_t h = uint8_t((1u << count) >> 1);
        if (step <= 0.0f)
        {
            mask = c;
            fade = 0.0f;
        }
        else if (mask == h)
        {
            mask = uint8_t(h | c);
            fade = 1.0f;
        }
        else if (mask == uint8_t(h | c))
        {
            fade -= step;
            if (fade <= 0.0f)
            {
                mask = c;
                fade = 0.0f;
            }
        }
        else
        {
            mask = c;
            fade = 0.0f;
        }
        return;
    }
    mask = 0;
    fade = 0.0f;
}

// Zero means no fade, a negative value progress through a single level, and a positive one the
// renderer's weight in a cross-fade. A renderer that belongs to both levels of the pair gets 0,
// since it stays visible throughout.
float CalculateLODFade(int entryIndex, uint32_t rendererMask, const uint8_t* masks, const float* fades)
{
    if (rendererMask == 0)
        return 0.0f;
    const uint32_t s = masks[entryIndex];
    const float f = fades[entryIndex];
    const int bits = std::popcount(s);
    // Level 0 has negative progress when the camera is nearer than the world size; that counts as
    // none.
    if (bits == 1)
        return f >= 0.0f ? -f : 0.0f;
    if (bits >= 3 || bits == 0 || (s & ~rendererMask) == 0)
        return 0.0f;
    const uint32_t high = std::bit_floor(s);
    const uint32_t low = high >> 1;
    // The two sides are complementary: for mask 6 and fade 0.25, a renderer of level 1 gets 0.25
    // and one of level 2 gets 0.75. The clamps keep the result off 0, 0.5 and 1.
    const float v = (rendererMask & low) != 0 ? f : 1.0f - f;
    if (v <= 0.5f)
        return std::clamp(v, 0.0001f, 0.4999f);
    return std::clamp(v, 0.5001f, 0.9999f);
}

LODGroupManager& GetGlobalLODGroupManager()
{
    CreateGlobalManager(nullptr);
    return *gGlobalManager;
}

size_t GetLODGroupManagerSlotCount()
{
    return gManagerSlotCount;
}

void CollectLODGroupManagers(const void* camera, dynamic_array<LODGroupManager*>& managers, bool skipTerrain)
{
    // Fetched before the array is sized, because creating the global manager can raise the slot
    // count.
    LODGroupManager& global = GetGlobalLODGroupManager();
    // Slots without a manager stay null, so callers test each one.
    managers.resize_initialized(std::max<size_t>(gManagerSlotCount, 1), nullptr);
    managers[global.GetManagerIndex()] = &global;
    // The terrains' tree renderers keep their LOD trees in managers of their
    // own, at the indices they took.
    ITerrainManager* terrains = skipTerrain || camera == nullptr ? nullptr : GetITerrainManager();
    if (terrains != nullptr)
        terrains->FillTreeLODGroupManagers(*const_cast<Camera*>(static_cast<const Camera*>(camera)), managers.data(),
                                           managers.size());
}
