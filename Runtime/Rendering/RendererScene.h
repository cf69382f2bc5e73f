#pragma once
// RendererScene: the engine-wide registry of renderers that culling walks in
// place of the object graph. One SceneNode per registered renderer in a
// packed array, the world bounds and one visibility byte per node in
// parallel arrays; the handle a renderer gets is its node's index and is
// kept up to date when nodes move. With occlusion data the renderers baked
// into it take the first nodes, in the data's object order, so occlusion
// results index nodes directly. The scene also owns the one-frame
// intermediate renderers and turns culling results into became-visible and
// became-invisible calls. One instance (GetRendererScene); main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/GfxDevice/IntermediateRenderers.h"
#include "Runtime/Rendering/SceneNode.h"

#include <cstddef>
#include <cstdint>

class BaseRenderer;
class Renderer;
struct OcclusionTome;
struct OcclusionPortalState;

class RendererScene
{
public:
    // Visibility byte bits.
    enum
    {
        kVisibleThisFrame = 1,
        kVisibleLastFrame = 2,
        kBecameVisibleSent = 4
    };

    RendererScene();
    ~RendererScene();
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // The new handle, or -1 while additions are refused. Refreshes the
    // renderer's bounds.
    int AddRenderer(Renderer* renderer);
    int AddRendererInternal(BaseRenderer* renderer, uint32_t layer, const AABB& bounds);
    // The renderer that was in the node; null for an invalid handle ("Invalid
    // SceneHandle"). Deferred while removals are refused.
    BaseRenderer* RemoveRenderer(int handle);

    void SetDirty(int handle);
    void UpdateDirtyBounds();

    void SetRefuseAddRemove(bool refuse) { m_RefuseAddRemove += refuse ? 1 : -1; }
    bool IsAddRemoveRefused() const { return m_RefuseAddRemove > 0; }
    void ApplyPendingRemovals();
    size_t GetPendingRemovalCount() const { return m_PendingRemoval.size(); }

    // The culling callback: marks the nodes the camera saw and sends
    // became-visible once per frame.
    void NotifyVisible(const IndexList* visibleLists, const RendererCullData* groups);
    // Once per frame: became-invisible for nodes no camera saw since the
    // previous call; then this frame's marks become last frame's.
    void NotifyInvisible();

    void ClearOcclusionData();
    void MarkOcclusionDataChanged();
    void ApplyOcclusionDataIfChanged();
    // Orders the nodes for the active scene's occlusion data.
    void SetOcclusionData();
    bool IsOcclusionDataChanged() const { return m_OcclusionDataChanged; }
    const OcclusionTome* GetOcclusionData() const { return m_OcclusionData; }
    const OcclusionPortalState* GetPortalState() const { return m_PortalState; }
    OcclusionPortalState* GetPortalState() { return m_PortalState; }
    void SetPortalOpen(int portalIndex, bool open);

    IntermediateRenderers& GetIntermediateRenderers() { return m_IntermediateRenderers; }
    void ClearIntermediateRenderers() { m_IntermediateRenderers.Clear(0); }

    // Node ranges: static nodes 0..N-1 (N the occlusion data's static
    // object count, 0 without data), dynamic nodes after them.
    size_t GetStaticObjectCount() const;
    size_t GetNodeCount() const { return m_Nodes.size(); }
    size_t GetDynamicNodeCount() const { return m_Nodes.size() - GetStaticObjectCount(); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const SceneNode& GetNode(int handle) const { return m_Nodes[handle]; }
    SceneNode& GetNode(int handle) { return m_Nodes[handle]; }
    const SceneNode* GetDynamicNodes() const { return m_Nodes.data() + GetStaticObjectCount(); }
    const AABB* GetBoundingBoxes() const { return m_Bounds.data(); }
    AABB* GetBoundingBoxes() { return m_Bounds.data(); }
    const AABB* GetDynamicBoundingBoxes() const { return m_Bounds.data() + GetStaticObjectCount(); }
    const uint8_t* GetVisibilityBytes() const { return m_Visibility.data(); }
    uint8_t GetVisibility(int handle) const { return m_Visibility[handle]; }

private:
    void RemoveRendererNow(int handle);
    void SwapNodes(int a, int b);
    void TellHandle(int handle);

    IntermediateRenderers m_IntermediateRenderers;
    dynamic_array<int32_t> m_PendingRemoval;
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
    dynamic_array<uint8_t> m_Visibility;
    dynamic_array<int32_t> m_DirtyRenderers;
    OcclusionPortalState* m_PortalState = nullptr;
    const OcclusionTome* m_OcclusionData = nullptr;
    size_t m_StaticObjectCount = 0;
    int32_t m_RefuseAddRemove = 0;
    bool m_OcclusionDataChanged = false;
};

// Created on first use; registers NotifyVisible with the culling callbacks.
RendererScene& GetRendererScene();
// Destroys the scene (shut-down and tests); the next GetRendererScene makes
// a new one.
void DestroyRendererScene();
