/*
 * Keeps a group's entry in the global manager and the LOD fields in its renderers' scene nodes in
 * step with the component's data. Registration takes an entry first and then claims the renderers,
 * because their nodes store the entry's index; unregistration undoes the two in reverse. Changes
 * to size, reference point or levels register again from scratch, while fade settings and
 * transform changes update the existing entry in place. The manager calls back when it moves an
 * entry, and the new index is then written through to the nodes.
 */
#include "Runtime/Lighting/LOD/LODGroup.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RendererScene.h"

#include <algorithm>
#include <cmath>
#include <limits>

QUELT_REGISTER_CORE_CLASS(LODGroup, &LODGroup::InitializeClass, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(LODGroup)

namespace
{
const int kTransformScaleChanged = 8;

// A stored reference may name an object of another class: that is no
// renderer, and is skipped like a missing one.
Renderer* ResolveRenderer(const PPtr<Renderer>& reference)
{
    Object* object = PPtrBase::Dereference(reference.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(int(ClassID(Renderer))) ? static_cast<Renderer*>(object)
                                                                              : nullptr;
}

// Null for a renderer outside the scene. Such a renderer is still claimed by the group; it just
// has no node to write to yet.
SceneNode* NodeOf(Renderer& renderer)
{
    return renderer.IsInScene() ? &GetRendererScene().GetNode(renderer.GetSceneHandle()) : nullptr;
}
} // namespace

LODGroup::LODGroup(MemLabelIdentifier label, ObjectCreationMode mode)
    : Quelt::Component(label, mode), m_LODs(label), m_CachedRenderers(label)
{
}

LODGroup::~LODGroup() = default;

void LODGroup::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(LODGroup), kTransformChanged,
        [](Object* receiver, int, MessageData& data)
        { static_cast<LODGroup*>(receiver)->OnTransformChanged(data.GetInt()); },
        kMessageParameterInt);
}

void LODGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // An object that is loaded again while registered may hold different levels now. The old
    // claims are released through the cached list before the new levels are claimed.
    if (m_ManagerIndex != -1)
        UnregisterFromManager();
    if (IsActive())
        RegisterWithManager();
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    // A LOD is one bit of an eight-bit mask and one slot of the entry's fixed arrays, so further
    // levels cannot be represented.
    if (m_LODs.size() > size_t(kMaximumLODLevels))
        m_LODs.resize(kMaximumLODLevels);
}

void LODGroup::Reset()
{
    Super::Reset();
    m_Size = 1.0f;
    m_LocalReferencePoint = Vector3f(0, 0, 0);
    m_LODs.clear();
}

void LODGroup::SmartReset()
{
    Super::SmartReset();
    // The levels start without renderers. The heights fall from level to level because the manager
    // takes the first level whose distance exceeds the camera's.
    for (float height : {0.6f, 0.3f, 0.1f})
    {
        LOD lod;
        lod.screenRelativeHeight = height;
        m_LODs.push_back(lod);
    }
}

void LODGroup::Deactivate(Quelt::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    UnregisterFromManager();
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

float LODGroup::GetWorldSpaceScale() const
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return 1.0f;
    const Vector3f s = transform->GetWorldScaleLossy();
    // The largest axis by magnitude, so mirroring cannot make the size negative: a scale of (1,
    // -3, 2) gives 3.
    return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}

// Rewrites the entry in place, which keeps its forced LOD and the fades running per camera. Index
// 0 is skipped along with -1, since it is the manager's placeholder entry and belongs to no group.
void LODGroup::UpdateManagerParameters()
{
    if (m_ManagerIndex > 0)
        GetGlobalLODGroupManager().UpdateLODGroupParameters(m_ManagerIndex, *this, GetWorldReferencePoint(),
                                                            GetWorldSpaceSize());
}

void LODGroup::SetFadeMode(int mode)
{
    if (mode == m_FadeMode)
        return;
    m_FadeMode = mode;
    UpdateManagerParameters();
}

void LODGroup::SetAnimateCrossFading(bool animate)
{
    if (animate == m_AnimateCrossFading)
        return;
    m_AnimateCrossFading = animate;
    UpdateManagerParameters();
}

void LODGroup::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    m_Enabled = enabled;
    if (m_ManagerIndex != -1)
        UnregisterFromManager();
    if (IsActive())
        RegisterWithManager();
}

// Gives the group a new entry and claims the renderers of the current levels. The new entry starts
// with no forced LOD and empty camera masks, so a ForceLOD made earlier does not survive. A group
// that is not registered just keeps the new values until it becomes active.
void LODGroup::Reregister()
{
    if (m_ManagerIndex == -1)
        return;
    UnregisterFromManager();
    RegisterWithManager();
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    Reregister();
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    Reregister();
}

void LODGroup::SetLODs(const LOD* lods, int count)
{
    // A negative count is taken as zero and empties the list.
    m_LODs.assign(lods, lods + std::max(count, 0));
    Reregister();
}

void LODGroup::RegisterWithManager()
{
    if (m_Enabled)
        m_ManagerIndex = GetGlobalLODGroupManager().AddLODGroup(*this, GetWorldReferencePoint(), GetWorldSpaceSize());
    else
        m_ManagerIndex = 0;
    // Runs after the index is set, because the nodes receive it. A disabled group claims its
    // renderers too, with index 0.
    RegisterCachedRenderers();
}

void LODGroup::RegisterCachedRenderers()
{
    for (size_t i = 0; i < m_LODs.size(); ++i)
    {
        const uint32_t bit = 1u << i;
        for (const LODRenderer& reference : m_LODs[i].renderers)
        {
            Renderer* renderer = ResolveRenderer(reference.renderer);
            if (renderer == nullptr)
                continue;
            LODGroup* owner = renderer->GetLODGroup();
            if (owner == nullptr)
            {
                // The first reference claims the renderer and starts its mask afresh; this also
                // puts it in the cached list exactly once.
                renderer->SetLODGroup(this);
                if (SceneNode* node = NodeOf(*renderer))
                {
                    node->lodDataSet = 0;
                    node->lodGroupIndex = uint16_t(m_ManagerIndex);
                    node->lodMask = bit;
                }
                m_CachedRenderers.push_back(renderer);
            }
            else if (owner == this)
            {
                // A renderer used in several levels collects their bits: in levels 0 and 2 its
                // mask becomes 1 | 4 = 5.
                if (SceneNode* node = NodeOf(*renderer))
                    node->lodMask |= bit;
            }
            else
            {
                WarningStringObject(Format("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                                           renderer->GetName(), GetName(), owner->GetName())
                                        .c_str(),
                                    renderer->GetInstanceID());
            }
        }
    }
}

void LODGroup::ClearCachedRenderers()
{
    for (Renderer* renderer : m_CachedRenderers)
    {
        renderer->SetLODGroup(nullptr);
        if (SceneNode* node = NodeOf(*renderer))
        {
            node->lodDataSet = 0;
            node->lodGroupIndex = 0;
            node->lodMask = 0;
        }
    }
    m_CachedRenderers.clear();
}

void LODGroup::UnregisterFromManager()
{
    if (m_ManagerIndex == -1)
        return;
    // The nodes are cleared before the entry goes, because the removal may give this index to
    // another group.
    ClearCachedRenderers();
    if (m_ManagerIndex != 0)
        GetGlobalLODGroupManager().RemoveLODGroup(m_ManagerIndex);
    m_ManagerIndex = -1;
}

// Called by the manager when it moves this group's entry into a freed slot. The masks in the nodes
// stay, as they depend on the levels and not on the index.
void LODGroup::SetLODGroupIndex(int index)
{
    m_ManagerIndex = index;
    for (Renderer* renderer : m_CachedRenderers)
        if (SceneNode* node = NodeOf(*renderer))
        {
            node->lodDataSet = 0;
            node->lodGroupIndex = uint16_t(index);
        }
}

// The list holds raw pointers that ClearCachedRenderers dereferences, so a renderer has to leave
// it before it is destroyed. The last element fills the gap, so the order is not kept. The
// renderer's own link and node are left alone.
void LODGroup::RemoveFromCachedRenderers(Renderer* renderer)
{
    for (size_t i = 0; i < m_CachedRenderers.size(); ++i)
        if (m_CachedRenderers[i] == renderer)
        {
            m_CachedRenderers[i] = m_CachedRenderers.back();
            m_CachedRenderers.pop_back();
            return;
        }
}

// Builds the mask from the stored references by instance ID, without resolving them. An
// unregistered group reports index 0.
void LODGroup::GetLODGroupIndexAndMask(const Renderer& renderer, uint32_t& index, uint32_t& mask) const
{
    index = m_ManagerIndex < 0 ? 0u : uint32_t(m_ManagerIndex);
    mask = 0;
    const int id = renderer.GetInstanceID();
    for (size_t i = 0; i < m_LODs.size(); ++i)
        for (const LODRenderer& reference : m_LODs[i].renderers)
            if (reference.renderer.GetInstanceID() == id)
                mask |= 1u << i;
}

void LODGroup::OnTransformChanged(int flags)
{
    if (m_ManagerIndex == -1)
        return;
    // The LOD distances are multiples of the world size, so a scale change recomputes them;
    // otherwise moving the reference point is enough.
    if ((flags & kTransformScaleChanged) != 0)
        UpdateManagerParameters();
    else if (m_ManagerIndex > 0)
        GetGlobalLODGroupManager().GetEntry(m_ManagerIndex).worldReferencePoint = GetWorldReferencePoint();
}

void LODGroup::ForceLOD(int index)
{
    if (index >= GetLODCount() || m_ManagerIndex < 0)
    {
        WarningString("SetLODs: Attempting to force a LOD outside the number available LODs");
        return;
    }
    if (m_ManagerIndex == 0)
        return;
    // A negative index returns to selection by distance; index 2 forces mask 4.
    GetGlobalLODGroupManager().GetEntry(m_ManagerIndex).forcedMask = index < 0 ? 0u : 1u << index;
}

void LODGroup::RecalculateBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    // Inverted infinities let the first box set both corners, and they remain if no renderer has
    // bounds, which the test after the loop detects.
    Vector3f minimum(inf, inf, inf), maximum(-inf, -inf, -inf);
    const Transform* own = GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
    const Matrix4x4f worldToLocal = own != nullptr ? own->GetWorldToLocalMatrix() : Matrix4x4f::identity;
    for (const LOD& lod : m_LODs)
        for (const LODRenderer& reference : lod.renderers)
        {
            Renderer* renderer = ResolveRenderer(reference.renderer);
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            AABB local;
            if (!CalculateLocalAABB(renderer->GetGameObject(), local))
                continue;
            const Transform* t = renderer->QueryComponent<Transform>();
            const Matrix4x4f toWorld = t != nullptr ? t->GetLocalToWorldMatrix() : Matrix4x4f::identity;
            Matrix4x4f m;
            // Brings the renderer's box through world space into the group's local space, where
            // the reference point and size are kept.
            MultiplyMatrices4x4(&worldToLocal, &toWorld, &m);
            AABB box;
            TransformAABB(local, m, box);
            const Vector3f lo = box.GetMin(), hi = box.GetMax();
            minimum = Vector3f(std::min(minimum.x, lo.x), std::min(minimum.y, lo.y), std::min(minimum.z, lo.z));
            maximum = Vector3f(std::max(maximum.x, hi.x), std::max(maximum.y, hi.y), std::max(maximum.z, hi.z));
        }
    if (minimum != Vector3f(inf, inf, inf) && maximum != Vector3f(-inf, -inf, -inf))
    {
        // The centre becomes the reference point and the longest side the size: a box from (-1, 0,
        // 0) to (3, 2, 1) gives (1, 1, 0.5) and 4.
        SetLocalReferencePoint((minimum + maximum) * 0.5f);
        const Vector3f extent = maximum - minimum;
        SetSize(std::max({extent.x, extent.y, extent.z}));
    }
    else
    {
        SetLocalReferencePoint(Vector3f(0, 0, 0));
        SetSize(1.0f);
    }
}

// The old data has a fade mode per level, the group has one, and level 0's decides. Modes other
// than 1 and 2 leave the group's value as it is, and an empty list changes nothing.
void LODGroup::ConvertLegacyLODs(const dynamic_array<LODStruct50>& legacy)
{
    if (legacy.empty())
        return;
    m_LODs.resize(legacy.size());
    for (size_t i = 0; i < legacy.size(); ++i)
    {
        m_LODs[i].screenRelativeHeight = legacy[i].screenRelativeHeight;
        m_LODs[i].fadeTransitionWidth = legacy[i].fadeTransitionWidth;
        m_LODs[i].renderers = legacy[i].renderers;
    }
    if (legacy[0].fadeMode == 2)
        m_FadeMode = kLODFadeModeCrossFade;
    else if (legacy[0].fadeMode == 1)
        m_FadeMode = kLODFadeModePercentage;
}
