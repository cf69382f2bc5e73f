/*
 * Registers renderers in three arrays that share one index, the handle, and turns culling results
 * into visibility messages. A renderer enters through AddRenderer, is marked by SetDirty when its
 * bounds go stale, and leaves through RemoveRenderer, which fills a dynamic hole with the last
 * node and tells that node's renderer its new handle. SetOcclusionData sorts the baked renderers
 * to the front, where removal only empties a slot, until ClearOcclusionData makes everything
 * dynamic again. NotifyInvisible ages the visibility bytes between frames, ahead of the new
 * frame's NotifyVisible calls. While additions and removals are refused, removals wait for
 * ApplyPendingRemovals.
 */
#include "Runtime/Rendering/RendererScene.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Lighting/SceneSettings.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Rendering/IUmbra.h"
#include "Runtime/Rendering/Renderer.h"

#include <algorithm>
#include <utility>

namespace
{
RendererScene* gRendererScene = nullptr;

// The callback carries no scene argument, so it goes through the global, which is still null while
// the constructor registers it.
void NotifyVisibleCallback(const IndexList* visibleLists, const RendererCullData* groups)
{
    if (gRendererScene != nullptr)
        gRendererScene->NotifyVisible(visibleLists, groups);
}

// Null for an empty slot and for a BaseRenderer that is not a Renderer; neither has a scene handle
// to update.
Renderer* AsRenderer(BaseRenderer* renderer)
{
    return renderer != nullptr && renderer->IsRenderer() ? static_cast<Renderer*>(renderer) : nullptr;
}

// The scene goes with the static clean-up.
StaticInitCleanupRegistrar gRendererSceneCleanup(
    nullptr, [](void*) { DestroyRendererScene(); }, 0);

void HookOcclusionSettings()
{
    OcclusionDataHooks hooks;
    // Marking creates the scene if there is none, so the change is remembered; the tome query
    // below only looks and must not create one.
    hooks.markOcclusionDataChanged = [] { GetRendererScene().MarkOcclusionDataChanged(); };
    hooks.currentTome = []() -> const OcclusionTome*
    { return gRendererScene != nullptr ? gRendererScene->GetOcclusionData() : nullptr; };
    SetOcclusionDataHooks(hooks);
}
} // namespace

RendererScene::RendererScene()
    : m_PendingRemoval(kMemDynamicArray), m_Nodes(kMemDynamicArray), m_Bounds(kMemDynamicArray),
      m_Visibility(kMemDynamicArray), m_DirtyRenderers(kMemDynamicArray)
{
    GlobalCallbacks::Get().cullingFinished.Register(&NotifyVisibleCallback);
}

RendererScene::~RendererScene()
{
    // Both calls work on members and so come before the members are destroyed; ClearOcclusionData
    // also frees the portal state, which is held by a raw pointer.
    ClearIntermediateRenderers();
    ClearOcclusionData();
    GlobalCallbacks::Get().cullingFinished.Unregister(&NotifyVisibleCallback);
}

RendererScene& GetRendererScene()
{
    if (gRendererScene == nullptr)
    {
        gRendererScene = QUELT_NEW(RendererScene, kMemRenderer)();
        HookOcclusionSettings();
    }
    return *gRendererScene;
}

void DestroyRendererScene()
{
    if (gRendererScene == nullptr)
        return;
    RendererScene* scene = gRendererScene;
    QUELT_DELETE(scene, kMemRenderer);
    // Cleared only after the delete, so a GetRendererScene call made during destruction finds the
    // old scene instead of building a second one.
    gRendererScene = nullptr;
}

size_t RendererScene::GetStaticObjectCount() const
{
    return m_StaticObjectCount;
}

int RendererScene::AddRenderer(Renderer* renderer)
{
    // A caller that gets -1 is not registered and has to try again once additions are allowed.
    if (IsAddRemoveRefused())
        return -1;
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    return AddRendererInternal(renderer, uint32_t(renderer->GetLayer()), bounds);
}

// Has no refusal check, unlike AddRenderer, and accepts a null renderer for placeholders. The
// three pushes belong together: a handle must be valid in all three arrays.
int RendererScene::AddRendererInternal(BaseRenderer* renderer, uint32_t layer, const AABB& bounds)
{
    SceneNode node;
    node.renderer = renderer;
    node.layer = layer;
    m_Nodes.push_back(node);
    m_Bounds.push_back(bounds);
    m_Visibility.push_back(0);
    return int(m_Nodes.size() - 1);
}

BaseRenderer* RendererScene::RemoveRenderer(int handle)
{
    if (handle < 0 || size_t(handle) >= m_Nodes.size())
    {
        ErrorString("Invalid SceneHandle");
        return nullptr;
    }
    BaseRenderer* renderer = m_Nodes[handle].renderer;
    if (IsAddRemoveRefused())
    {
        // The flag keeps a handle from being queued twice. The node keeps its renderer and its
        // place until ApplyPendingRemovals.
        if (!m_Nodes[handle].removalPending)
            m_PendingRemoval.push_back(handle);
        m_Nodes[handle].removalPending = true;
        return renderer;
    }
    RemoveRendererNow(handle);
    return renderer;
}

// Removes without asking whether removals are refused; the callers decide that. With nodes 0 to 2
// all dynamic, removing 0 copies node 2 into 0, tells its renderer the handle 0 and cuts the
// arrays to two.
void RendererScene::RemoveRendererNow(int handle)
{
    if (size_t(handle) < m_StaticObjectCount)
    {
        // Static slots keep their place so occlusion indices stay aligned.
        m_Visibility[handle] = 0;
        m_Nodes[handle].renderer = nullptr;
        m_Nodes[handle].boundsDirty = false;
        m_Nodes[handle].removalPending = false;
        return;
    }
    const int last = int(m_Nodes.size() - 1);
    if (handle != last)
    {
        m_Nodes[handle] = m_Nodes[last];
        m_Bounds[handle] = m_Bounds[last];
        // Moved unchanged: dropping "visible last frame" would send a second
        // became-visible, or no became-invisible.
        m_Visibility[handle] = m_Visibility[last];
        // The dirty list still names the old index, which UpdateDirtyBounds will skip, so the
        // moved node needs an entry under its new one.
        if (m_Nodes[handle].boundsDirty)
            m_DirtyRenderers.push_back(handle);
        // A moved pending removal is found again by its new handle.
        if (m_Nodes[handle].removalPending)
            std::replace(m_PendingRemoval.begin(), m_PendingRemoval.end(), last, handle);
        TellHandle(handle);
    }
    m_Nodes.resize_uninitialized(size_t(last));
    m_Bounds.resize_uninitialized(size_t(last));
    m_Visibility.resize_uninitialized(size_t(last));
}

void RendererScene::TellHandle(int handle)
{
    if (Renderer* renderer = AsRenderer(m_Nodes[handle].renderer))
        renderer->NotifySceneHandleChange(handle);
}

void RendererScene::SetDirty(int handle)
{
    // The flag keeps a node from being listed again while it waits, and an unregistered renderer's
    // -1 is simply ignored.
    if (handle < 0 || size_t(handle) >= m_Nodes.size() || m_Nodes[handle].boundsDirty)
        return;
    m_DirtyRenderers.push_back(handle);
    m_Nodes[handle].boundsDirty = true;
}

void RendererScene::UpdateDirtyBounds()
{
    for (int32_t handle : m_DirtyRenderers)
    {
        // Entries can be stale or repeated after nodes moved, so the flag decides: the first valid
        // entry refreshes the bounds and clears it, and later ones fall through.
        if (handle < 0 || size_t(handle) >= m_Nodes.size() || !m_Nodes[handle].boundsDirty)
            continue;
        if (m_Nodes[handle].renderer != nullptr)
            m_Nodes[handle].renderer->GetWorldAABB(m_Bounds[handle]);
        m_Nodes[handle].boundsDirty = false;
    }
    m_DirtyRenderers.clear();
}

void RendererScene::ApplyPendingRemovals()
{
    if (m_PendingRemoval.empty())
        return;
    // Highest first: removing a dynamic node moves only the last one.
    dynamic_array<int32_t> pending(std::move(m_PendingRemoval));
    // Gives the member a fresh, empty array with its own label after the move, ready for new
    // requests.
    m_PendingRemoval = dynamic_array<int32_t>(kMemDynamicArray);
    std::sort(pending.begin(), pending.end());
    pending.resize_uninitialized(size_t(std::unique(pending.begin(), pending.end()) - pending.begin()));
    // For pending 3, 7 and 8 of nine dynamic nodes, 8 and 7 drop off the end, then node 6 moves
    // into 3. Going upwards, 8 would move into 3 first and the entry 8 would miss it.
    for (size_t i = pending.size(); i > 0; --i)
    {
        const int handle = pending[i - 1];
        if (size_t(handle) < m_Nodes.size() && m_Nodes[handle].removalPending)
        {
            m_Nodes[handle].removalPending = false;
            RemoveRendererNow(handle);
        }
    }
}

void RendererScene::NotifyVisible(const IndexList* visibleLists, const RendererCullData* groups)
{
    (void)groups;
    const size_t staticCount = m_StaticObjectCount;
    const size_t nodeCount = m_Nodes.size();
    const IndexList& staticList = visibleLists[kStaticRenderers];
    for (int32_t i = 0; i < staticList.size; ++i)
    {
        const int32_t index = staticList.indices[i];
        if (index >= 0 && size_t(index) < nodeCount)
            m_Visibility[index] |= kVisibleThisFrame;
    }
    const IndexList& dynamicList = visibleLists[kDynamicRenderers];
    for (int32_t i = 0; i < dynamicList.size; ++i)
    {
        const int32_t index = dynamicList.indices[i];
        // Dynamic results count from the first dynamic node: with 5 static nodes, index 1 is node
        // 6.
        if (index >= 0 && staticCount + size_t(index) < nodeCount)
            m_Visibility[staticCount + size_t(index)] |= kVisibleThisFrame;
    }
    // Renderers enabled or destroyed from the messages must not move nodes.
    SetRefuseAddRemove(true);
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        // Equality, not a bit test: 1 is newly seen, 3 was already visible last frame, and 5 has
        // had its message from an earlier camera this frame.
        if (m_Visibility[i] != kVisibleThisFrame || m_Nodes[i].renderer == nullptr)
            continue;
        m_Visibility[i] |= kBecameVisibleSent;
        m_Nodes[i].renderer->RendererBecameVisible();
    }
    SetRefuseAddRemove(false);
}

void RendererScene::NotifyInvisible()
{
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        // Exactly 2 means seen last frame and by no camera since. A byte of 3 or 5 becomes 2
        // below, and 2 becomes 0, so the message goes out once.
        if (m_Visibility[i] == kVisibleLastFrame && m_Nodes[i].renderer != nullptr)
            m_Nodes[i].renderer->RendererBecameInvisible();
    }
    // A became-invisible message may remove renderers; the bytes left are
    // this frame's.
    for (uint8_t& byte : m_Visibility)
        byte = (byte & kVisibleThisFrame) != 0 ? kVisibleLastFrame : 0;
}

// Returns the scene to all-dynamic nodes. The tome is only forgotten here, while the portal state
// is freed.
void RendererScene::ClearOcclusionData()
{
    m_OcclusionData = nullptr;
    if (m_PortalState != nullptr)
    {
        FreeOcclusionPortalState(m_PortalState);
        m_PortalState = nullptr;
    }
    for (SceneNode& node : m_Nodes)
        node.occlusionObjectIndex = -1;
    // Freed static slots and placeholders go; the rest become dynamic.
    m_StaticObjectCount = 0;
    // The static count is already 0, so each removal compacts the arrays. Walking down, the node
    // that fills a hole has been checked before: with 1 and 2 empty out of seven, 6 moves into 2,
    // then 5 into 1.
    for (size_t i = m_Nodes.size(); i > 0; --i)
    {
        if (m_Nodes[i - 1].renderer == nullptr)
            RemoveRenderer(int(i - 1));
    }
}

void RendererScene::MarkOcclusionDataChanged()
{
    // The old tome is dropped at once, because it may be about to go away; the new order waits for
    // ApplyOcclusionDataIfChanged.
    ClearOcclusionData();
    m_OcclusionDataChanged = true;
}

void RendererScene::ApplyOcclusionDataIfChanged()
{
    if (!m_OcclusionDataChanged)
        return;
    // Cleared even if no data turns out to be available, so another attempt needs a new mark.
    m_OcclusionDataChanged = false;
    SetOcclusionData();
}

// The dirty flag travels with the node but the dirty list is not rewritten, so the list must be
// empty when this runs.
void RendererScene::SwapNodes(int a, int b)
{
    std::swap(m_Nodes[a], m_Nodes[b]);
    std::swap(m_Bounds[a], m_Bounds[b]);
    std::swap(m_Visibility[a], m_Visibility[b]);
    TellHandle(a);
    TellHandle(b);
}

void RendererScene::SetOcclusionData()
{
    // Empties the dirty list before nodes are swapped.
    UpdateDirtyBounds();
    ClearOcclusionData();
    SceneSettings* settings = GetSceneSettingsPtr();
    IUmbra* umbra = GetIUmbra();
    // Without settings, data or module the scene stays as ClearOcclusionData left it, with no
    // static nodes.
    if (settings == nullptr || settings->GetTome() == nullptr || umbra == nullptr)
        return;
    const OcclusionTome* tome = settings->GetTome();
    const int objectCount = std::max(umbra->GetStaticObjectCount(tome), 0);
    const SceneSettings::RendererArray& renderers = settings->GetPVSObjectsArray();
    for (int i = 0; i < objectCount; ++i)
    {
        const int userID = umbra->GetObjectUserID(tome, i);
        int handle = -1;
        if (userID >= 0 && size_t(userID) < renderers.size())
        {
            Object* object = Object::IDToPointer(renderers[userID].GetInstanceID());
            if (object != nullptr && object->IsDerivedFrom(ClassID(Renderer)))
            {
                const int sceneHandle = static_cast<Renderer*>(object)->GetSceneHandle();
                // A renderer already claimed by an earlier object is not taken twice; the later
                // object gets a placeholder.
                if (sceneHandle >= 0 && size_t(sceneHandle) < m_Nodes.size() &&
                    m_Nodes[sceneHandle].occlusionObjectIndex == -1)
                    handle = sceneHandle;
            }
        }
        // A missing renderer keeps an empty placeholder so indices stay aligned.
        if (handle == -1)
            handle = AddRendererInternal(nullptr, 0, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
        m_Nodes[handle].occlusionObjectIndex = i;
    }
    for (int p = 0; size_t(p) < m_Nodes.size(); ++p)
    {
        // Each swap puts one node in its final slot k, then looks at what arrived in p, so the
        // loop ends. Every index below objectCount belongs to exactly one node, so the front fills
        // without gaps; nodes with -1 are pushed behind.
        for (int k = m_Nodes[p].occlusionObjectIndex; k != -1 && k != p; k = m_Nodes[p].occlusionObjectIndex)
            SwapNodes(p, k);
    }
    m_StaticObjectCount = size_t(objectCount);
    m_OcclusionData = tome;
    m_PortalState = umbra->CreatePortalState();
}

// Does nothing without occlusion data. The setting lives in the portal state, so it is lost when
// ClearOcclusionData frees that.
void RendererScene::SetPortalOpen(int portalIndex, bool open)
{
    IUmbra* umbra = GetIUmbra();
    if (umbra == nullptr || m_OcclusionData == nullptr || m_PortalState == nullptr)
        return;
    umbra->SetPortalState(m_OcclusionData, m_PortalState, portalIndex, open);
}
