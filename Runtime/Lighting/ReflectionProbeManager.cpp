/*
 * Keeps a list of registered reflection probes and, from it, flat cube and card tables that
 * renderer lookups read without touching the probes. RebuildTables walks the list and gives each
 * probe its table index; UpdateProbeEntry and UpdateProbeEntryTexture then refresh single rows
 * through that index. The blend queries gather the probes whose boxes overlap the query box, sort
 * them and weigh the first two, falling back to the default reflection where no probe fits.
 * Creating the manager also installs the frame update and anchor lookup hooks, and destroying it
 * clears them first.
 */
#include "Runtime/Lighting/ReflectionProbeManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
ReflectionProbeManager* gReflectionProbeManager = nullptr;
// Held by value and apart from the manager, so creating or destroying a manager leaves the
// installed services alone.
ReflectionProbeServices gServices;

const Vector4f kNoTextureDecode(1.0f, 0.01f, 0.0f, 0.0f);

Texture* ResolveTexture(int instanceID)
{
    // The cast turns both an unresolved ID and an object that is no texture into null, so callers
    // need one check only.
    return dynamic_cast<Texture*>(PPtrBase::Dereference(instanceID));
}

Vector4f DecodeValuesOf(const Texture* texture, float intensity)
{
    if (texture == nullptr)
        return kNoTextureDecode;
    // Linear decoding needs both a linear project and a texture that carries a non-zero colour
    // space; either one missing selects the other decode.
    const bool linear = GetActiveColorSpace() == kLinearColorSpace && texture->GetActiveTextureColorSpace() != 0;
    return GetTextureHDRDecodeValuesScaled(texture->GetUsageMode(), linear, intensity);
}

// The intersection volume of two boxes; -1 when they are apart, at least
// 1e-5 when they touch.
float OverlapVolume(const AABB& q, const AABB& b)
{
    const Vector3f qMin = q.GetMin(), qMax = q.GetMax(), bMin = b.GetMin(), bMax = b.GetMax();
    float volume = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        // Strict comparisons let boxes that share just a face through. For example, 0..2 against
        // 2..4 gives a side of 0, not a rejection.
        if (qMin[axis] > bMax[axis] || bMin[axis] > qMax[axis])
            return -1.0f;
        volume *= std::min(qMax[axis], bMax[axis]) - std::max(qMin[axis], bMin[axis]);
    }
    // The floor keeps touching or flat overlaps positive, because callers take volume > 0 as the
    // sign of a candidate. Boxes 0..2 and 1..3 on all axes give 1 * 1 * 1 = 1.
    return volume < 1e-5f ? 1e-5f : volume;
}

// Equal faces count as inside, so two identical boxes contain each other.
bool Contains(const AABB& outer, const AABB& inner)
{
    const Vector3f oMin = outer.GetMin(), oMax = outer.GetMax(), iMin = inner.GetMin(), iMax = inner.GetMax();
    for (int axis = 0; axis < 3; ++axis)
        if (iMin[axis] < oMin[axis] || iMax[axis] > oMax[axis])
            return false;
    return true;
}

// One overlapping probe during a query. The index refers to the cube table in
// GetBlendDataForRenderer but to the probe list in GetClosestProbes, so candidates of the two must
// not be mixed.
struct Candidate
{
    int index; // table or list index
    float volume;
    int importance;
    AABB box;
};

// A probe precedes another by importance, then by a clearly larger overlap,
// then by the distance of its box centre to the query centre. The volume
// tolerance makes this no strict weak order: a merge sort stays in bounds.
void SortCandidates(std::vector<Candidate>& candidates, const Vector3f& queryCenter)
{
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const Candidate& a, const Candidate& b)
                     {
                         if (a.importance != b.importance)
                             return a.importance > b.importance;
                         // Volumes within about 0.0032 of each other count as equal: 1.000 and
                         // 1.002 differ by 0.002, squared 4e-6, and go on to the distance test,
                         // while 1.00 and 1.01 give 1e-4 and the larger wins.
                         const float dv = a.volume - b.volume;
                         if (dv * dv > 1e-5f)
                             return a.volume > b.volume;
                         return SqrMagnitude(a.box.GetCenter() - queryCenter) <
                                SqrMagnitude(b.box.GetCenter() - queryCenter);
                     });
}

// Returns the share of the first candidate; the second slot gets the rest. Needs at least one
// candidate, already sorted. The examples inside use a query with extents 1, 1, 1, so v = 8.
float FirstSlotWeight(const std::vector<Candidate>& c, const AABB& query, int usage)
{
    const Vector3f e = query.GetExtent();
    float v = 2.0f * e.x * 2.0f * e.y * 2.0f * e.z;
    // Same floor as in OverlapVolume, so a flat query box divides 1e-5 by 1e-5 and gets 1, not a
    // division by zero. The negated test also catches NaN.
    if (!(v > 1e-5f))
        v = 1e-5f;
    const float a = c[0].volume;
    const int ia = c[0].importance;
    const float d = c.size() > 1 ? c[1].volume : 0.0f;
    const int id = c.size() > 1 ? c[1].importance : -1;
    // Overlap volumes are positive, so this holds exactly when there is a second candidate.
    if (d > 0.0f)
    {
        // The more important probe covers what it overlaps and leaves the rest to the other: a = 2
        // gives 2 / 8 = 0.25, and the second slot gets 0.75.
        if (id < ia)
            return a / v;
        if (id > ia)
            return 1.0f - d / v;
        // A first box nested in the second acts as the inner probe and weighs by its own coverage.
        // This test comes first, so identical boxes also end here.
        if (Contains(c[1].box, c[0].box))
            return a / v;
        // Here the second box is the inner one: with d = 2 it takes 0.25 and the first keeps 0.75.
        if (Contains(c[0].box, c[1].box))
            return 1.0f - d / v;
        // Partly overlapping boxes of equal importance share in proportion: a = 6 and d = 2 give
        // 0.75.
        return a / (a + d);
    }
    // A lone probe fades into the default reflection, which GetBlendDataForRenderer puts in the
    // second slot: a = 2 gives 0.25 probe and 0.75 default. Other usages give the lone probe full
    // weight.
    if (usage == kReflectionProbesBlendAndSkybox)
        return std::clamp(a / v, 0.0f, 1.0f);
    return 1.0f;
}

// The anchor's own registered cube probe, or null; else the query box moves
// to the anchor.
ReflectionProbe* ApplyAnchor(Transform* anchor, AABB& query)
{
    if (anchor == nullptr || anchor->GetGameObjectPtr() == nullptr)
        return nullptr;
    ReflectionProbe* probe = anchor->GetGameObject().QueryComponent<ReflectionProbe>();
    // Callers index the cube table with the probe's index, so a card or a probe without an entry
    // must not be returned.
    if (probe != nullptr && probe->GetType() == ReflectionProbe::kTypeCube && probe->HasTableEntry())
        return probe;
    // Only the centre moves; the query keeps the renderer's size.
    query.SetCenterAndExtent(anchor->GetPosition(), query.GetExtent());
    return nullptr;
}

TextureID DeviceTextureOr(int instanceID, TextureID fallback)
{
    const Texture* texture = ResolveTexture(instanceID);
    return texture != nullptr ? texture->GetTextureID() : fallback;
}
} // namespace

// Leaves handle and importance untouched when it returns false. The handle is a table index, so it
// can change with the next rebuild.
bool LookUpAnchorReflectionProbe(Transform& anchor, uint64_t& handle, int& importance)
{
    AABB unused;
    ReflectionProbe* probe = ApplyAnchor(&anchor, unused);
    if (probe == nullptr)
        return false;
    handle = probe->GetTableIndex();
    importance = probe->GetImportance();
    return true;
}

void SetReflectionProbeServices(const ReflectionProbeServices& services)
{
    gServices = services;
}

const ReflectionProbeServices& GetReflectionProbeServices()
{
    return gServices;
}

void CreateReflectionProbeManager()
{
    if (gReflectionProbeManager == nullptr)
        gReflectionProbeManager = QUELT_NEW(ReflectionProbeManager, kMemRenderer)();
    // The hooks are set again even when the manager already exists.
    SetReflectionProbeUpdate(
        []
        {
            if (gReflectionProbeManager != nullptr)
                gReflectionProbeManager->Update();
        });
    SetAnchorReflectionProbeLookup(&LookUpAnchorReflectionProbe);
}

void DestroyReflectionProbeManager()
{
    // The hooks go before the manager does, so neither can be called on a deleted one.
    SetReflectionProbeUpdate(nullptr);
    SetAnchorReflectionProbeLookup(nullptr);
    QUELT_DELETE(gReflectionProbeManager, kMemRenderer);
    gReflectionProbeManager = nullptr;
}

ReflectionProbeManager* GetReflectionProbeManagerPtr()
{
    return gReflectionProbeManager;
}

ReflectionProbeManager::ReflectionProbeManager()
{
    // Gives GetDefaultBlendData a filled value before the first rebuild.
    RecomputeDefaultBlendData();
}

ReflectionProbeManager::~ReflectionProbeManager()
{
    // The probes outlive the manager only at shut-down: they forget it.
    for (ReflectionProbe* probe : m_Probes)
    {
        probe->SetTableIndex(kReflectionProbeNoEntry);
        probe->SetBorrowedPair(nullptr);
    }
    for (ReflectionProbeRenderTexturePair* pair : m_Pool)
        QUELT_DELETE(pair, kMemRenderer);
}

void ReflectionProbeManager::AddProbe(ReflectionProbe& probe)
{
    m_Probes.push_back(&probe);
}

bool ReflectionProbeManager::IsRegistered(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

// Table rows stay as they are until the next rebuild, so the indices of the other probes remain
// valid meanwhile. The rows hold copied values, not probe pointers.
void ReflectionProbeManager::RemoveProbe(ReflectionProbe& probe)
{
    probe.SetTableIndex(kReflectionProbeNoEntry);
    auto it = std::find(m_Probes.begin(), m_Probes.end(), &probe);
    if (it != m_Probes.end())
    {
        *it = m_Probes.back();
        // Moving the last probe into the gap avoids shifting the list but changes its order, and
        // with it the indices the next rebuild hands out.
        m_Probes.pop_back();
    }
    // Queued steps hold raw probe pointers, so those of a leaving probe must be dropped from both
    // lists.
    auto ofProbe = [&](const ReflectionProbeRenderStep& step) { return step.probe == &probe; };
    m_PendingImmediate.erase(std::remove_if(m_PendingImmediate.begin(), m_PendingImmediate.end(), ofProbe),
                             m_PendingImmediate.end());
    m_TimeSlicingQueue.erase(std::remove_if(m_TimeSlicingQueue.begin(), m_TimeSlicingQueue.end(), ofProbe),
                             m_TimeSlicingQueue.end());
}

void ReflectionProbeManager::SetDefaultReflection(int textureInstanceID, float intensity)
{
    m_DefaultTexture = textureInstanceID;
    m_DefaultIntensity = intensity;
    ++m_SetCount;
    // Rebuilding also recomputes the default blend data, so the new default shows at once rather
    // than at the next frame.
    RebuildTables();
}

void ReflectionProbeManager::SetDefaultReflection(const PPtrBase& texture, float intensity)
{
    SetDefaultReflection(texture.GetInstanceID(), intensity);
}

int ReflectionProbeManager::GetDefaultTexture() const
{
    // Falls back to the black cube when the set texture no longer resolves, and to 0 when there is
    // no black cube either.
    if (ResolveTexture(m_DefaultTexture) != nullptr)
        return m_DefaultTexture;
    const Cubemap* black = GetBlackCubeTexture();
    return black != nullptr ? black->GetInstanceID() : 0;
}

Vector4f ReflectionProbeManager::GetDefaultHDRDecodeValues() const
{
    return DecodeValuesOf(ResolveTexture(m_DefaultTexture), m_DefaultIntensity);
}

void ReflectionProbeManager::RecomputeDefaultBlendData()
{
    ReflectionProbeBlendSlot slot;
    slot.boxCenter = Vector3f(0, 0, 0);
    // Infinite extents mean the default reflection has no bounds.
    const float inf = std::numeric_limits<float>::infinity();
    slot.boxExtents = Vector3f(inf, inf, inf);
    slot.textureID = DeviceTextureOr(m_DefaultTexture, GetBlackCubeTextureID());
    slot.hdrDecode = GetDefaultHDRDecodeValues();
    slot.probePosition = Vector3f(0, 0, 0);
    slot.boxProjection = 0.0f;
    m_DefaultBlendData.probes[0] = slot;
    m_DefaultBlendData.probes[1] = slot;
    // Both slots are the same, so the weight does not change the result.
    m_DefaultBlendData.weight = 0.0f;
}

void ReflectionProbeManager::RebuildTables()
{
    m_CubeBounds.clear();
    m_CubeData.clear();
    m_CardPlacements.clear();
    m_CardData.clear();
    m_CubeBounds.reserve(m_Probes.size());
    m_CubeData.reserve(m_Probes.size());
    RecomputeDefaultBlendData();
    // Cubes and cards count separately because each type has its own tables: a list of cube, card,
    // cube gets indices 0, 0, 1.
    uint64_t cubes = 0, cards = 0;
    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->GetType() == ReflectionProbe::kTypeCube)
            UpdateProbeEntry(*probe, cubes++);
        else if (probe->GetType() == ReflectionProbe::kTypeCard)
            UpdateProbeEntry(*probe, cards++);
        else
            UpdateProbeEntry(*probe, 0);
    }
}

void ReflectionProbeManager::UpdateProbeEntry(ReflectionProbe& probe, uint64_t index)
{
    if (index == kReflectionProbeNoEntry)
        return;
    probe.SetTableIndex(index);
    const Transform* transform = probe.GetGameObjectPtr() != nullptr ? probe.QueryComponent<Transform>() : nullptr;
    const int textureInstance = probe.GetTexture();
    const Vector4f decode = probe.GetHDRDecodeValues();
    if (probe.GetType() == ReflectionProbe::kTypeCube)
    {
        // Entries are appended in order; an index past the end is refused.
        if (index > m_CubeData.size())
            return;
        if (index == m_CubeData.size())
        {
            m_CubeBounds.emplace_back();
            m_CubeData.emplace_back();
        }
        m_CubeBounds[index] = probe.GetGlobalAABB();
        ReflectionProbeCubeData& d = m_CubeData[index];
        // Black stands in for a missing texture, so a row has an ID to bind even before the probe
        // has rendered or been given one.
        d.textureID = DeviceTextureOr(textureInstance, GetBlackCubeTextureID());
        d.hdrDecode = decode;
        d.position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        d.boxProjection = probe.GetBoxProjection() ? 1.0f : 0.0f;
        d.importance = probe.GetImportance();
    }
    else if (probe.GetType() == ReflectionProbe::kTypeCard)
    {
        if (index > m_CardData.size())
            return;
        if (index == m_CardData.size())
        {
            m_CardPlacements.emplace_back();
            m_CardData.emplace_back();
        }
        const Matrix4x4f m = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity;
        const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
        m_CardPlacements[index] = ReflectionProbeCardPlacement{m.GetPosition(), m.GetAxisZ()};
        ReflectionProbeCardData& d = m_CardData[index];
        // The axes shrink as the scale grows, so a scale of 2 halves the vector. The floor of 0.01
        // caps the factor at 100 for zero or negative scales.
        d.right = m.GetAxisX() / std::max(scale.x, 0.01f);
        d.up = m.GetAxisY() / std::max(scale.y, 0.01f);
        d.textureID = DeviceTextureOr(textureInstance, GetBlackTextureID());
        d.hdrDecode = decode;
    }
}

// Swaps texture and decode values in the probe's existing row without a rebuild. The decode values
// follow the texture passed in, not the one the probe reports, and an index outside the table
// changes nothing.
void ReflectionProbeManager::UpdateProbeEntryTexture(ReflectionProbe& probe, int textureInstanceID)
{
    const uint64_t index = probe.GetTableIndex();
    const Vector4f decode = DecodeValuesOf(ResolveTexture(textureInstanceID), probe.GetIntensityMultiplier());
    if (probe.GetType() == ReflectionProbe::kTypeCube && index < m_CubeData.size())
    {
        m_CubeData[index].textureID = DeviceTextureOr(textureInstanceID, GetBlackCubeTextureID());
        m_CubeData[index].hdrDecode = decode;
    }
    else if (probe.GetType() == ReflectionProbe::kTypeCard && index < m_CardData.size())
    {
        m_CardData[index].textureID = DeviceTextureOr(textureInstanceID, GetBlackTextureID());
        m_CardData[index].hdrDecode = decode;
    }
}

void ReflectionProbeManager::GetBlendDataForRenderer(const AABB& bounds, Transform* anchor, int usage,
                                                     ReflectionProbeBlendData& out) const
{
    if (m_CubeData.empty())
    {
        out = m_DefaultBlendData;
        return;
    }
    AABB query = bounds;
    std::vector<Candidate> candidates;
    if (ReflectionProbe* own = ApplyAnchor(anchor, query))
    {
        const int index = int(own->GetTableIndex());
        candidates.push_back(Candidate{index, 1.0f, m_CubeData[size_t(index)].importance, m_CubeBounds[size_t(index)]});
        // With a single candidate at full weight, the overlap of the renderer and the probe no
        // longer matters.
        usage = kReflectionProbesSimple;
    }
    else
    {
        for (size_t i = 0; i < m_CubeData.size(); ++i)
        {
            const float volume = OverlapVolume(query, m_CubeBounds[i]);
            if (volume > 0.0f)
                candidates.push_back(Candidate{int(i), volume, m_CubeData[i].importance, m_CubeBounds[i]});
        }
        if (candidates.empty())
        {
            out = m_DefaultBlendData;
            return;
        }
        SortCandidates(candidates, query.GetCenter());
    }
    for (int s = 0; s < 2; ++s)
    {
        if (size_t(s) >= candidates.size())
        {
            // An unfilled slot takes the default reflection, which a lone probe can blend with.
            out.probes[s] = m_DefaultBlendData.probes[s];
            continue;
        }
        const size_t i = size_t(candidates[size_t(s)].index);
        ReflectionProbeBlendSlot& slot = out.probes[s];
        slot.boxCenter = m_CubeBounds[i].GetCenter();
        slot.boxExtents = m_CubeBounds[i].GetExtent();
        slot.textureID = m_CubeData[i].textureID;
        slot.hdrDecode = m_CubeData[i].hdrDecode;
        slot.probePosition = m_CubeData[i].position;
        slot.boxProjection = m_CubeData[i].boxProjection;
    }
    out.weight = usage == kReflectionProbesSimple ? 1.0f : FirstSlotWeight(candidates, query, usage);
    for (ReflectionProbeBlendSlot& slot : out.probes)
    {
        // Also skips default slots, whose infinite extents would turn the centre below into NaN.
        if (!(slot.boxProjection > 0.0f))
            continue;
        // The projection box grows to enclose the query, so the renderer lies inside it. On one
        // axis, a box of -1..1 and a query of 0..3 give -1..3: centre 1, extent 2.
        const Vector3f lo = Min(slot.boxCenter - slot.boxExtents, query.GetMin());
        const Vector3f hi = Max(slot.boxCenter + slot.boxExtents, query.GetMax());
        slot.boxCenter = (lo + hi) * 0.5f;
        slot.boxExtents = (hi - lo) * 0.5f;
    }
}

void ReflectionProbeManager::GetClosestProbes(const AABB& bounds, Transform* anchor, int usage,
                                              std::vector<ReflectionProbeBlendInfo>& out) const
{
    if (usage == kReflectionProbesOff)
        return;
    out.clear();
    AABB query = bounds;
    if (ReflectionProbe* own = ApplyAnchor(anchor, query))
    {
        out.push_back(ReflectionProbeBlendInfo{own, 1.0f});
        return;
    }
    std::vector<Candidate> candidates;
    // Reads the registered probes directly, whatever their type, so bounds and importance are
    // current rather than those of the last rebuild.
    for (size_t i = 0; i < m_Probes.size(); ++i)
    {
        const AABB box = m_Probes[i]->GetGlobalAABB();
        const float volume = OverlapVolume(query, box);
        if (volume > 0.0f)
            candidates.push_back(Candidate{int(i), volume, m_Probes[i]->GetImportance(), box});
    }
    if (candidates.empty())
        return;
    SortCandidates(candidates, query.GetCenter());
    const float first = usage == kReflectionProbesSimple ? 1.0f : FirstSlotWeight(candidates, query, usage);
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        // Probes after the second are still listed, in order, with weight 0; with simple usage the
        // second gets 0 as well.
        float weight = 0.0f;
        if (i == 0)
            weight = first;
        else if (i == 1 && usage != kReflectionProbesSimple)
            weight = 1.0f - first;
        out.push_back(ReflectionProbeBlendInfo{m_Probes[size_t(candidates[i].index)], weight});
    }
}
