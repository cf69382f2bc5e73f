/*
 * Keeps a tree of UI canvases, turns the renderers below each one into batched geometry, and hands
 * the batches either to cameras or directly to the device as a screen overlay. Changes set flags;
 * UpdateCanvas then rebuilds the element list, renumbers it and schedules a batch job, and the
 * emit and overlay paths wait for that job before reading its groups. A canvas is held by the
 * manager when it is a root or overrides sorting, otherwise by its parent's nested list. Fitting
 * to the screen or camera applies to roots, and the helpers at the end snap and hit-test
 * rectangles.
 */
#include "Runtime/UI/Canvas.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Allocator/VersionedIndexAllocator.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCleanupCallbacks.h"
#include "Runtime/GfxDevice/IntermediateRenderer.h"
#include "Runtime/GfxDevice/IntermediateRenderers.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Meshes/BoundsUtilities.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/Behaviours/TagManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/UI/CanvasBatchJobs.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

#include <algorithm>
#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Canvas)

namespace
{
// Fitting compares with this tolerance before each setter, so rounding noise in a layout value
// does not cause another round of dimension notifications.
bool ApproximatelyEqual(const Vector2f& a, const Vector2f& b)
{
    return FloatsApproximatelyEqual(a.x, b.x) && FloatsApproximatelyEqual(a.y, b.y);
}

Transform* CanvasTransformOf(const Quelt::Component& component)
{
    Quelt::GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

// The nearest canvas on the transform's game object or above it.
Canvas* CanvasAtOrAbove(Transform* transform)
{
    for (Transform* t = transform; t != nullptr; t = t->GetParent())
        if (Quelt::GameObject* go = t->GetGameObjectPtr())
            if (Canvas* canvas = go->QueryComponentExactType<Canvas>())
                return canvas;
    return nullptr;
}

// Null before the game's managers load (and in tests without them).
const TagManager* TagManagerPtr()
{
    return static_cast<const TagManager*>(GetManagerPtrFromContext(ManagerContext::kTagManager));
}

// The unique ID names a layer and the returned index gives its place in the order. Without a tag
// manager everything falls into index 0, so layers then have no effect on sorting.
int SortingLayerIndex(int uniqueID)
{
    const TagManager* tags = TagManagerPtr();
    return tags != nullptr ? tags->GetSortingLayerIndexFromUniqueID(uint32_t(uniqueID)) : 0;
}

int SortingLayerIDFromName(const char* name)
{
    const TagManager* tags = TagManagerPtr();
    return tags != nullptr ? int(tags->GetSortingLayerUniqueIDFromName(name)) : 0;
}

// Strict ordering by layer and then by sorting order. Equal canvases return false both ways, which
// lets RebuildElements fall back to hierarchy position.
bool CanvasSortingRootLess(Canvas* a, Canvas* b)
{
    // Overlay canvases skip the layer comparison and sort by order alone. The mode is read from
    // one side because the canvases RebuildElements compares are siblings under one root and so
    // share its mode.
    if (a->GetEffectiveRenderMode() != kCanvasScreenSpaceOverlay &&
        a->GetCachedSortingLayerValue() != b->GetCachedSortingLayerValue())
        return a->GetCachedSortingLayerValue() < b->GetCachedSortingLayerValue();
    const int oa = a->GetEffectiveSortingOrder(), ob = b->GetEffectiveSortingOrder();
    if (oa != ob)
        return oa < ob;
    return false;
}

// The pointer and the instance ID belong together: GetDefaultCanvasMaterial looks the ID up to
// find out whether the pointer still refers to a live object.
Quelt::Material* gDefaultCanvasMaterial = nullptr;
int gDefaultCanvasMaterialID = 0;
} // namespace

Canvas::Canvas(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// The two handlers are how the tree learns of changes: transform messages go to
// OnTransformChanged, and the hierarchy broadcasts sent from this code come back through
// OnCanvasHierarchyChanged.
void Canvas::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(Canvas), kTransformChanged,
        [](Object* receiver, int, MessageData& data)
        { static_cast<Canvas*>(receiver)->OnTransformChanged(data.GetInt()); },
        kMessageParameterInt);
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(Canvas), kCanvasHierarchyChanged,
        [](Object* receiver, int, MessageData&) { static_cast<Canvas*>(receiver)->OnCanvasHierarchyChanged(); }, 0);
    CanvasManager::Create();
    // Once, however often the class is set up; a full list logs and refuses.
    CallbackArray& reset = GetGfxDeviceCleanupCallbacks();
    if (!reset.IsRegistered(&Canvas::ReleaseAllBatchData))
        reset.Register(&Canvas::ReleaseAllBatchData);
}

// Undoes InitializeClass. The callback goes first, so device cleanup can no longer reach canvases
// once the manager is gone. The default material is forgotten here, not destroyed.
void Canvas::CleanupClass()
{
    GetGfxDeviceCleanupCallbacks().Unregister(&Canvas::ReleaseAllBatchData);
    CanvasManager::Destroy();
    gDefaultCanvasMaterial = nullptr;
    gDefaultCanvasMaterialID = 0;
}

// Jobs read the element array and write the batch data, so they must finish before either is
// released.
void Canvas::MainThreadCleanup()
{
    CompleteBatchJobs();
    m_Elements.Reset();
    m_BatchData.Release();
    Super::MainThreadCleanup();
}

// Drops the device-side data but leaves the canvas usable: both flags are raised, so the next
// UpdateCanvas rebuilds the elements and EnsureBuffers creates the buffers again.
void Canvas::ReleaseBatchData()
{
    CompleteBatchJobs();
    m_BatchData.Release();
    m_Elements.flags |= kCanvasElementsChanged | kCanvasHierarchyChangedFlag;
}

// Runs as a device cleanup callback, when buffers made by the device must not outlive it. It takes
// no canvas argument because it goes through the found canvas objects itself.
void Canvas::ReleaseAllBatchData()
{
    dynamic_array<Object*> canvases(kMemTempAlloc);
    Object::FindObjectsOfType(ClassID(Canvas), canvases, false);
    for (Object* canvas : canvases)
        static_cast<Canvas*>(canvas)->ReleaseBatchData();
}

// Looks for the exact type, so the result is null when the game object has a plain Transform or
// when there is no game object. Fitting and snapping depend on this check.
RectTransform* Canvas::GetRectTransform() const
{
    Quelt::GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    return static_cast<RectTransform*>(go->QueryComponentExactTypeImplementation(int(ClassID(RectTransform))));
}

void Canvas::BroadcastOverHierarchy(const MessageIdentifier& message)
{
    if (Transform* transform = CanvasTransformOf(*this))
    {
        MessageData data;
        transform->BroadcastMessageAny(message, data);
    }
}

// Loading may have changed any field, so both flags force a full rebuild. The rect is only marked
// here; UpdateCanvas does the fitting and clears the mark.
void Canvas::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Elements.flags |= kCanvasElementsChanged | kCanvasHierarchyChangedFlag;
    if (IsAddedToManager() && (mode == kAwakeDefault || mode == kAwakeCreatedFromCode))
    {
        m_RectTransformDirty = true;
        BroadcastOverHierarchy(kOnRectTransformDimensionsChange);
    }
    // Sorting compares the cached index and not the ID, so the cache has to be derived again after
    // the ID may have been loaded.
    if ((int(mode) & (1 | 4 | 8)) != 0)
        m_CachedSortingLayerValue = int16_t(SortingLayerIndex(m_SortingLayerID));
}

// Brings derived state back in line after fields were written without their setters, mainly
// membership in the manager or in the parent's nested list, which depends on m_OverrideSorting.
void Canvas::CheckConsistency()
{
    Super::CheckConsistency();
    // The negated comparison also catches NaN, for which every comparison is false. Fitting
    // divides by this factor, so zero must not get through.
    if (!(m_ScaleFactor >= 0.001f))
        m_ScaleFactor = 0.001f;
    CanvasManager* manager = GetCanvasManagerPtr();
    if (m_ParentCanvas != nullptr && manager != nullptr)
    {
        // Does what SetOverrideSorting would have done, by comparing the list with the flag.
        // Listed and overriding moves the canvas to the manager; unlisted and not overriding moves
        // it to the parent; the other two combinations already agree.
        dynamic_array<Canvas*>& nested = m_ParentCanvas->m_NestedCanvases;
        const bool there = std::find(nested.begin(), nested.end(), this) != nested.end();
        if (!there && !m_OverrideSorting)
        {
            nested.push_back(this);
            m_ParentCanvas->m_Elements.flags |= kCanvasHierarchyChangedFlag;
            manager->RemoveCanvas(*this);
        }
        else if (there && m_OverrideSorting)
        {
            m_ParentCanvas->RemoveNestedCanvas(*this);
            manager->AddCanvas(*this);
        }
    }
    if (manager != nullptr && GetEffectiveRenderMode() == kCanvasScreenSpaceOverlay)
        manager->SortCanvases();
    // Fitting, pixel snapping and the bounds of a nested canvas all need a RectTransform, so one
    // is added when it is absent.
    if (Quelt::GameObject* go = GetGameObjectPtr())
        if (GetRectTransform() == nullptr)
        {
            QueltStr error;
            AddComponentByName(*go, "RectTransform", &error);
        }
    BroadcastOverHierarchy(kCanvasHierarchyChanged);
    m_Elements.flags |= kCanvasElementsChanged | kCanvasHierarchyChangedFlag;
}

// ---- Tree ----

Canvas& Canvas::GetRootCanvas()
{
    // Follows the cached parent links, not the transforms, so the answer is as current as the last
    // UpdateParentCanvas.
    Canvas* c = this;
    while (c->m_ParentCanvas != nullptr)
        c = c->m_ParentCanvas;
    return *c;
}

// Stops at the first canvas that overrides sorting, or at the root. With root A, nested B
// overriding and C below B, C yields B, and B's layer and order apply to C.
Canvas* Canvas::FindSortingRootCanvas()
{
    Canvas* c = this;
    while (c->m_ParentCanvas != nullptr && !c->m_OverrideSorting)
        c = c->m_ParentCanvas;
    return c;
}

// Enters the manager as a root first. The broadcast then leads to UpdateParentCanvas, which moves
// the canvas into a parent's nested list if one is found, so m_ParentCanvas may be set by the time
// it is tested below.
void Canvas::AddToManager()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddCanvas(*this);
    BroadcastOverHierarchy(kCanvasHierarchyChanged);
    UpdateCanvasMatrix();
    m_Elements.flags |= kCanvasElementsChanged | kCanvasHierarchyChangedFlag;
    if (m_ParentCanvas != nullptr)
        m_ParentCanvas->m_Elements.flags |= kCanvasElementsChanged | kCanvasHierarchyChangedFlag;
}

// Leaves whichever holder the canvas is in, using the same test that UpdateParentCanvas uses. The
// parent link is cleared after the removal that needs it, and jobs finish before their elements
// are cleared.
void Canvas::RemoveFromManager()
{
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->RemoveCanvas(*this);
    }
    else
        m_ParentCanvas->RemoveNestedCanvas(*this);
    BroadcastOverHierarchy(kCanvasHierarchyChanged);
    m_ParentCanvas = nullptr;
    CompleteBatchJobs();
    m_Elements.Clear();
}

// Finds the nearest active canvas above and moves this one between holders if that changed. The
// old m_ParentCanvas decides what to leave and the new one what to join, so the link is
// overwritten only after both steps.
void Canvas::UpdateParentCanvas()
{
    Canvas* q = nullptr;
    Transform* transform = CanvasTransformOf(*this);
    Transform* from = transform != nullptr ? transform->GetParent() : nullptr;
    // Canvases that are not added to the manager are passed over and the search goes on above
    // them. Resetting q matters: if the transforms run out, the result must be null and not the
    // last canvas rejected.
    while (from != nullptr)
    {
        q = CanvasAtOrAbove(from);
        if (q == nullptr || q->IsAddedToManager())
            break;
        Transform* at = CanvasTransformOf(*q);
        from = at != nullptr ? at->GetParent() : nullptr;
        q = nullptr;
    }
    // Broadcasts bring many calls here in which nothing moved; leaving early keeps the lists,
    // flags and matrices untouched.
    if (q == m_ParentCanvas)
        return;
    // Each level caches bounds that include its nested canvases, so both the chain being left and
    // the chain being joined must recompute theirs.
    if (m_ParentCanvas != nullptr)
    {
        m_BoundsDirty = true;
        m_ParentCanvas->MarkBoundsDirtyUpwards();
    }
    if (q != nullptr)
    {
        q->m_BoundsDirty = true;
        if (q->m_ParentCanvas != nullptr)
            q->m_ParentCanvas->MarkBoundsDirtyUpwards();
    }
    CanvasManager* manager = GetCanvasManagerPtr();
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(*this);
    }
    else
        m_ParentCanvas->RemoveNestedCanvas(*this);
    // An overriding canvas keeps its parent link, which still supplies the render mode, camera and
    // inherited alpha, but it sits in the manager because it sorts independently.
    if (q == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->AddCanvas(*this);
    }
    else
    {
        q->m_NestedCanvases.push_back(this);
        q->m_Elements.flags |= kCanvasHierarchyChangedFlag;
    }
    m_ParentCanvas = q;
    UpdateCanvasMatrix();
}

// Removing a canvas that is not listed is harmless. The flag is raised either way, so the parent
// drops the placeholder element on its next rebuild.
void Canvas::RemoveNestedCanvas(Canvas& nested)
{
    auto at = std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), &nested);
    if (at != m_NestedCanvases.end())
        m_NestedCanvases.erase(at);
    m_Elements.flags |= kCanvasHierarchyChangedFlag;
}

// A cached box on any ancestor includes this canvas, so stopping partway would leave GetBounds
// returning an old box higher up.
void Canvas::MarkBoundsDirtyUpwards()
{
    for (Canvas* c = this; c != nullptr; c = c->m_ParentCanvas)
        c->m_BoundsDirty = true;
}

void Canvas::MarkNestedDirty()
{
    for (Canvas* nested : m_NestedCanvases)
    {
        nested->m_Elements.flags |= kCanvasHierarchyChangedFlag;
        nested->MarkNestedDirty();
    }
}

// Stores the root's world-to-local matrix even in nested canvases. Element geometry is thereby
// expressed in root space, and one matrix, GetRootLocalToWorldMatrix, serves for drawing the whole
// tree.
void Canvas::UpdateCanvasMatrix()
{
    Canvas& root = GetRootCanvas();
    if (Transform* transform = CanvasTransformOf(root))
        m_Elements.canvasMatrix = transform->GetWorldToLocalMatrix();
    // A nested canvas moving inside its root changes its geometry in root space, so it must be
    // rebuilt; a root that moves takes its space with it.
    if (m_ParentCanvas != nullptr)
        m_Elements.flags |= kCanvasElementsChanged | kCanvasHierarchyChangedFlag;
}

Matrix4x4f Canvas::GetRootLocalToWorldMatrix()
{
    Transform* transform = CanvasTransformOf(GetRootCanvas());
    return transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
}

namespace
{
// Walks the transforms below the canvas and tells its renderers that it moved. The walk ends at a
// game object with a different canvas, whose renderers belong to that one.
void MarkRendererRectChecks(Transform& transform, Canvas& canvas)
{
    Quelt::GameObject* go = transform.GetGameObjectPtr();
    if (go != nullptr)
    {
        Canvas* own = go->QueryComponentExactType<Canvas>();
        if (own != nullptr && own != &canvas)
            return;
        if (CanvasRenderer* renderer = go->QueryComponentExactType<CanvasRenderer>())
            renderer->MarkCanvasMoved();
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        MarkRendererRectChecks(transform.GetChild(i), canvas);
}
} // namespace

// A moved canvas shifts its renderers relative to the clipping and root space, so they are marked
// on every change; the parent search is made only for the 0x20 bit.
void Canvas::OnTransformChanged(int mask)
{
    if (!IsAddedToManager())
        return;
    if ((mask & 0x20) != 0)
        UpdateParentCanvas();
    if ((mask & 0x80) != 0 && m_ParentCanvas != nullptr)
        m_ParentCanvas->m_Elements.flags |= kCanvasHierarchyChangedFlag;
    if (Transform* transform = CanvasTransformOf(*this))
        MarkRendererRectChecks(*transform, *this);
    UpdateCanvasMatrix();
}

// Reached by the broadcasts sent when canvases are added, removed or change override. A canvas
// outside the manager still marks the hierarchies dirty but does not look for a parent.
void Canvas::OnCanvasHierarchyChanged()
{
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->MarkAllHierarchiesDirty();
    if (IsAddedToManager())
        UpdateParentCanvas();
}

// Describes a whole nested canvas as one element of its parent, using its rect as bounds. A rect
// at (-50, -50) of size 100 by 100 gives local bounds from -50 to 50 on both axes. Without a
// RectTransform the bounds collapse to the origin.
void Canvas::FillNestedCanvasElement(Canvas& nested, CanvasElement& element)
{
    element.isNestedCanvas = true;
    RectTransform* rt = nested.GetRectTransform();
    Matrix4x4f local = Matrix4x4f::identity;
    Rectf rect(0, 0, 0, 0);
    if (rt != nullptr)
    {
        local = rt->GetLocalToWorldMatrix();
        rect = rt->GetRect();
    }
    MultiplyAffineMatrices(nested.m_Elements.canvasMatrix, local, element.matrix);
    element.localBounds =
        MinMaxAABB(Vector3f(rect.x, rect.y, 0), Vector3f(rect.x + rect.width, rect.y + rect.height, 0));
    MinMaxAABB box;
    TransformMinMaxAABB(element.localBounds, element.matrix, box);
    SetCanvasRects(box, element.rectLow, element.rectHigh);
}

// Depth-first walk that appends elements in hierarchy order, parents before children. The counter
// numbers just the nested canvases as they are met.
void Canvas::CollectElements(Transform& transform, int& counter)
{
    Quelt::GameObject* go = transform.GetGameObjectPtr();
    CanvasRenderer* renderer = go != nullptr ? go->QueryComponentExactType<CanvasRenderer>() : nullptr;
    Canvas* c = nullptr;
    if (renderer != nullptr)
    {
        c = CanvasAtOrAbove(&transform);
        if (c == this)
            renderer->AttachToCanvas(this, false);
        else if (c != nullptr)
        {
            // Climbs from the nearest canvas to the one directly below this canvas, so a canvas
            // nested two levels down is represented by its ancestor and collected by that ancestor
            // itself.
            while (c->m_ParentCanvas != nullptr && c->m_ParentCanvas != this)
                c = c->m_ParentCanvas;
            // An order of -1 means not yet met in this rebuild, so a canvas with many renderers
            // gets one placeholder. The list check leaves out overriding canvases, which the
            // manager draws separately.
            if (c->m_HierarchyOrder == -1.0f &&
                std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), c) != m_NestedCanvases.end())
            {
                CanvasElement& element = m_Elements.elements.emplace_back();
                element.order = int32_t(m_Elements.elements.size() - 1);
                FillNestedCanvasElement(*c, element);
                c->m_HierarchyOrder = float(counter);
                counter += 1;
            }
            // The subtree belongs to another canvas, so its children are not visited.
            return;
        }
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectElements(transform.GetChild(i), counter);
    // The second attachment comes after the children, so the pop encloses them: a renderer P with
    // one child C is collected as P, C, P.
    if (renderer != nullptr && c == this && renderer->GetHasPopInstruction())
        renderer->AttachToCanvas(this, true);
}

// Runs when the hierarchy flag is set, and turns the transform tree into elements, sorted nested
// canvases and depths. Jobs finish first because they may still be reading the elements that Reset
// discards.
void Canvas::RebuildElements()
{
    if ((m_Elements.flags & kCanvasHierarchyChangedFlag) == 0)
        return;
    CompleteBatchJobs();
    m_Elements.Reset();
    // Clears the marks of the previous walk; CollectElements relies on -1 to recognise the first
    // meeting with each nested canvas.
    for (Canvas* nested : m_NestedCanvases)
        nested->m_HierarchyOrder = -1.0f;
    int counter = 0;
    if (Transform* transform = CanvasTransformOf(*this))
        CollectElements(*transform, counter);
    // The order of this list is a contract: AssignElementOrder, EmitBatches and DrawOverlay pair
    // the n-th nested placeholder or group with the n-th canvas here.
    std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(),
                     [](Canvas* a, Canvas* b)
                     {
                         if (CanvasSortingRootLess(a, b))
                             return true;
                         if (CanvasSortingRootLess(b, a))
                             return false;
                         // Canvases that got no placeholder go to the end, so they do not shift
                         // the pairing of those that did. Two such canvases compare equal and keep
                         // their relative order.
                         if (a->m_HierarchyOrder == -1.0f || b->m_HierarchyOrder == -1.0f)
                             return a->m_HierarchyOrder != -1.0f && b->m_HierarchyOrder == -1.0f;
                         return a->m_HierarchyOrder < b->m_HierarchyOrder;
                     });
    // Depths run continuously through the whole sorting root, so a change in one nested canvas
    // moves the numbers of everything after it. That is why a nested canvas renumbers from above
    // and not from zero.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        int order = 0;
        AssignElementOrder(order);
    }
    else
        m_ParentCanvas->RenumberSortingRoot();
    // The rebuilt elements need new geometry, so the second flag makes UpdateCanvas schedule a
    // batch job in the same pass.
    m_Elements.flags &= uint16_t(~kCanvasHierarchyChangedFlag);
    m_Elements.flags |= kCanvasElementsChanged;
}

// Gives slots their absolute depth, descending into nested canvases where their placeholders
// stand. The counter is shared by reference, so numbers stay unique and ascending across the tree.
void Canvas::AssignElementOrder(int& counter)
{
    // j walks the element positions: a position before the next slot's
    // element belongs to the next nested canvas.
    size_t k = 0, j = 0, s = 0;
    while (s < m_Elements.slots.size())
    {
        CanvasElementSlot* slot = m_Elements.slots[s];
        if (slot == nullptr)
        {
            ++s;
            ++j;
            continue;
        }
        // With slots at elements 0 and 2 and a nested canvas at 1, the first slot gets 0. At j = 1
        // the next slot's index 2 is ahead, so the nested canvas is numbered; j becomes 2 and the
        // second slot takes the next free number. Once no nested canvases remain, slots are simply
        // numbered in turn.
        if (size_t(slot->elementIndex) <= j || k >= m_NestedCanvases.size())
        {
            slot->absoluteDepth = counter++;
            ++s;
            ++j;
            continue;
        }
        m_NestedCanvases[k++]->AssignElementOrder(counter);
        ++j;
    }
    // Nested canvases placed after the last slot, or without a placeholder, are numbered last.
    for (; k < m_NestedCanvases.size(); ++k)
        m_NestedCanvases[k]->AssignElementOrder(counter);
}

void Canvas::RenumberSortingRoot()
{
    Canvas* c = this;
    while (c->m_ParentCanvas != nullptr && !c->m_OverrideSorting)
        c = c->m_ParentCanvas;
    int counter = 0;
    c->AssignElementOrder(counter);
}

// Merges the canvas's own batch bounds with those of its nested canvases and caches the result.
// Overriding canvases are not in the nested list and so keep separate bounds.
MinMaxAABB Canvas::GetBounds()
{
    if (m_BoundsDirty)
    {
        // The batch job writes the bounds, so it must have finished before they are read.
        CompleteBatchJobs();
        m_HierarchyBounds = m_BatchData.bounds;
        for (Canvas* nested : m_NestedCanvases)
        {
            const MinMaxAABB box = nested->GetBounds();
            m_HierarchyBounds.m_Min = Min(m_HierarchyBounds.m_Min, box.m_Min);
            m_HierarchyBounds.m_Max = Max(m_HierarchyBounds.m_Max, box.m_Max);
        }
        m_BoundsDirty = false;
    }
    return m_HierarchyBounds;
}

MinMaxAABB Canvas::GetSortingRootBounds()
{
    return FindSortingRootCanvas()->GetBounds();
}

// ---- Effective values ----

int Canvas::GetEffectiveRenderMode()
{
    // The mode belongs to the root, whatever a nested canvas stores. Camera mode without a live
    // camera counts as overlay, so code that sees camera mode here can rely on GetRootCameraObject
    // returning a camera.
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == kCanvasScreenSpaceCamera && GetRootCameraObject() == nullptr)
        return kCanvasScreenSpaceOverlay;
    return root.m_RenderMode;
}

int Canvas::GetEffectiveSortingOrder()
{
    return FindSortingRootCanvas()->m_SortingOrder;
}

int Canvas::GetEffectiveSortingLayerID()
{
    return FindSortingRootCanvas()->m_SortingLayerID;
}

// A nested canvas uses its own setting only when it overrides it; otherwise the search continues
// upwards and ends at the root at the latest.
bool Canvas::GetEffectivePixelPerfect()
{
    Canvas* c = this;
    while (c->m_ParentCanvas != nullptr && !c->m_OverridePixelPerfect)
        c = c->m_ParentCanvas;
    return c->m_PixelPerfect;
}

Camera* Canvas::GetRootCameraObject()
{
    return static_cast<Camera*>(PPtrBase::Dereference(GetRootCanvas().m_Camera.GetInstanceID()));
}

Rectf Canvas::GetPixelRect()
{
    // Nested canvases pass the question up to the root, which answers with the camera's rect.
    // Other modes use the full screen, or an empty rect when there is no screen manager.
    if (GetEffectiveRenderMode() == kCanvasScreenSpaceCamera)
    {
        if (m_ParentCanvas != nullptr)
            return m_ParentCanvas->GetPixelRect();
        if (Camera* camera = GetRootCameraObject())
            return camera->GetCameraRect(true);
    }
    ScreenManager* screen = GetScreenManagerPtr();
    return Rectf(0, 0, screen ? float(screen->GetWidth()) : 0.0f, screen ? float(screen->GetHeight()) : 0.0f);
}

// ---- Setters ----

void Canvas::SetRenderMode(int mode)
{
    // Setting the mode on a nested canvas changes the root, because that is where the effective
    // mode is read.
    Canvas& root = GetRootCanvas();
    if (root.m_RenderMode == mode)
        return;
    root.m_RenderMode = mode;
    // Overlay sorting ignores layers and SetSortingLayerID refuses changes in that mode, so the
    // layer returns to the default here along with its cached index.
    if (mode == kCanvasScreenSpaceOverlay)
    {
        root.m_SortingLayerID = SortingLayerIDFromName("Default");
        root.m_CachedSortingLayerValue = int16_t(SortingLayerIndex(root.m_SortingLayerID));
    }
    root.UpdateCanvasRectTransform(true);
}

void Canvas::SetWorldCamera(int cameraInstanceID)
{
    GetRootCanvas().m_Camera.SetInstanceID(cameraInstanceID);
}

void Canvas::SetScaleFactor(float value)
{
    Canvas& root = GetRootCanvas();
    // NaN has to be rejected before the clamp: std::max with NaN as its first argument returns
    // NaN, and the equality test below would not stop it either.
    if (std::isnan(value))
        return;
    // The lower limit keeps the divisions by the scale in fitting and snapping finite; a value of
    // 0 becomes 0.0001.
    value = std::max(value, 0.0001f);
    if (value == root.m_ScaleFactor)
        return;
    root.m_ScaleFactor = value;
    root.UpdateCanvasRectTransform(true);
    root.BroadcastOverHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    Canvas& root = GetRootCanvas();
    if (std::isnan(value))
        return;
    value = std::max(value, 0.0001f);
    if (value == root.m_ReferencePixelsPerUnit)
        return;
    root.m_ReferencePixelsPerUnit = value;
    root.BroadcastOverHierarchy(kOnRectTransformDimensionsChange);
}

void Canvas::SetPixelPerfect(bool value)
{
    if (value == m_PixelPerfect)
        return;
    m_PixelPerfect = value;
    BroadcastOverHierarchy(kOnRectTransformDimensionsChange);
}

// The distance is stored on any canvas but affects only a root. The position itself is not touched
// here; PlaceInFrontOfCamera uses the new distance the next time it runs.
void Canvas::SetPlaneDistance(float value)
{
    m_PlaneDistance = value;
    if (m_ParentCanvas != nullptr)
        return;
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SortCanvases();
    m_Elements.flags |= kCanvasElementsChanged | kCanvasHierarchyChangedFlag;
}

// Moves a nested canvas between its parent's list and the manager so that it has one holder at a
// time. A root is already in the manager, so the call does nothing there.
void Canvas::SetOverrideSorting(bool value)
{
    if (m_ParentCanvas == nullptr || value == m_OverrideSorting)
        return;
    m_OverrideSorting = value;
    CanvasManager* manager = GetCanvasManagerPtr();
    if (value)
    {
        m_ParentCanvas->RemoveNestedCanvas(*this);
        if (manager != nullptr)
            manager->AddCanvas(*this);
    }
    else
    {
        m_ParentCanvas->m_NestedCanvases.push_back(this);
        m_ParentCanvas->m_Elements.flags |= kCanvasHierarchyChangedFlag;
        if (manager != nullptr)
            manager->RemoveCanvas(*this);
    }
    BroadcastOverHierarchy(kCanvasHierarchyChanged);
    UpdateCanvasMatrix();
}

// Without an override the order would never be read, since the sorting root supplies it. The value
// has to fit 16 bits, as EmitBatchGroup packs it into half of a key. Overlay canvases are sorted
// by the manager, which is why only they trigger a sort.
void Canvas::SetSortingOrder(int order)
{
    if (m_ParentCanvas != nullptr && !m_OverrideSorting)
        return;
    m_SortingOrder = int16_t(order);
    if (GetEffectiveRenderMode() == kCanvasScreenSpaceOverlay)
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->SortCanvases();
}

void Canvas::SetTargetDisplay(int display)
{
    if (m_ParentCanvas == nullptr && GetEffectiveRenderMode() == kCanvasScreenSpaceOverlay)
        m_TargetDisplay = int8_t(display);
}

void Canvas::SetSortingLayerID(int id)
{
    if (GetEffectiveRenderMode() == kCanvasScreenSpaceOverlay || (m_ParentCanvas != nullptr && !m_OverrideSorting))
        return;
    // IDs the tag manager does not know become 0, as does any ID while there is no tag manager.
    const TagManager* tags = TagManagerPtr();
    if (tags == nullptr || !tags->IsSortingLayerUniqueIDValid(uint32_t(id)))
        id = 0;
    if (id == m_SortingLayerID)
        return;
    m_SortingLayerID = id;
    m_CachedSortingLayerValue = int16_t(SortingLayerIndex(id));
}

// ---- Fitting ----

void Canvas::UpdateCanvasRectTransform(bool placeCamera)
{
    // Drives the root's RectTransform so that its rect covers the screen or camera view. Nested
    // and world-space canvases keep their own layout, and the recursion still reaches the nested
    // ones.
    RectTransform* rt = GetRectTransform();
    if (rt != nullptr && m_ParentCanvas == nullptr &&
        (m_RenderMode == kCanvasScreenSpaceOverlay || m_RenderMode == kCanvasScreenSpaceCamera))
    {
        // With both anchors at zero the size delta is the size itself, and the central pivot makes
        // the position the middle of the rect. The size and position set below depend on these
        // three values.
        if (!ApproximatelyEqual(rt->GetAnchorMin(), Vector2f(0, 0)))
        {
            rt->SetAnchorMin(Vector2f(0, 0));
            rt->UpdateAndNotifyDimensionsChange();
        }
        if (!ApproximatelyEqual(rt->GetAnchorMax(), Vector2f(0, 0)))
        {
            rt->SetAnchorMax(Vector2f(0, 0));
            rt->UpdateAndNotifyDimensionsChange();
        }
        if (!ApproximatelyEqual(rt->GetPivot(), Vector2f(0.5f, 0.5f)))
        {
            rt->SetPivot(Vector2f(0.5f, 0.5f));
            rt->UpdateAndNotifyDimensionsChange();
        }
        const int mode = GetEffectiveRenderMode();
        const float s = m_ScaleFactor;
        float width = 0, height = 0, scale = s;
        // Converts pixels to world units at the plane. With an orthographic size of 5, a view 1000
        // pixels high and s = 2, k is 0.01 and the scale 0.02; the rect is 500 high, and 500 *
        // 0.02 = 10 units, the full height of the view.
        if (mode == kCanvasScreenSpaceCamera)
        {
            Camera* camera = GetRootCameraObject();
            const Rectf rect = camera->GetCameraRect(true);
            width = rect.width;
            height = rect.height;
            float k = 1.0f;
            // An empty view would divide by zero, so k stays 1.
            if (std::fabs(height) > 0.0f)
                k = camera->GetOrthographic()
                        ? 2.0f * camera->GetOrthographicSize() / height
                        : 2.0f * m_PlaneDistance * std::tan(camera->GetFov() * 0.5f * 0.017453292519943295f) / height;
            scale = k * s;
        }
        else if (ScreenManager* screen = GetScreenManagerPtr())
        {
            width = float(screen->GetWidth());
            height = float(screen->GetHeight());
        }
        // The rect shrinks as the scale grows, which keeps the covered area constant: a 1920 by
        // 1080 screen at scale 2 gives 960 by 540, enlarged twice by the local scale.
        const Vector2f size(width / s, height / s);
        if (!ApproximatelyEqual(rt->GetSizeDelta(), size))
        {
            rt->SetSizeDelta(size);
            rt->UpdateAndNotifyDimensionsChange();
        }
        // Collects what changed, 1 for position, 2 for rotation and 8 for scale, so that the
        // silent setters end in a single notification, and in none when nothing changed.
        int changed = 0;
        if (rt->GetLocalScale() != Vector3f(scale, scale, scale))
        {
            rt->SetLocalScaleWithoutNotification(Vector3f(scale, scale, scale));
            rt->RecalculateTransformType();
            changed |= 8;
        }
        if (mode == kCanvasScreenSpaceOverlay)
        {
            // Puts the overlay's centre in the middle of the screen, so that one world unit is one
            // pixel, counted from the lower left corner. GetOverlayMatrix and the hit test without
            // a camera build on this.
            const Vector2f centre(width / 2, height / 2);
            if (!ApproximatelyEqual(rt->GetAnchoredPosition(), centre))
            {
                rt->SetAnchoredPosition(centre);
                rt->UpdateAndNotifyDimensionsChange();
            }
            const Quaternionf rotation = rt->GetRotation();
            if (!(rotation.x == 0 && rotation.y == 0 && rotation.z == 0 && rotation.w == 1))
            {
                rt->SetRotationWithoutNotification(Quaternionf(0, 0, 0, 1));
                changed |= 2;
            }
        }
        else if (placeCamera)
            PlaceInFrontOfCamera(changed);
        if (changed != 0)
            rt->SendTransformChanged(changed);
    }
    for (size_t i = 0; i < m_NestedCanvases.size(); ++i)
        m_NestedCanvases[i]->UpdateCanvasRectTransform(true);
}

// Moves the root to the plane distance along the camera's forward axis and copies the camera's
// rotation. The setters do not notify, so the caller must send the bits added to changeMask.
void Canvas::PlaceInFrontOfCamera(int& changeMask)
{
    if (m_ParentCanvas != nullptr || GetEffectiveRenderMode() != kCanvasScreenSpaceCamera)
        return;
    Camera* camera = GetRootCameraObject();
    Transform* ct = camera != nullptr ? CanvasTransformOf(*camera) : nullptr;
    RectTransform* rt = GetRectTransform();
    if (ct == nullptr || rt == nullptr)
        return;
    // If the camera sits on or below the canvas, moving the canvas would carry the camera along
    // and the target would run away again on each call, so such a canvas stays put.
    for (Transform* t = ct; t != nullptr; t = t->GetParent())
        if (t == rt)
            return;
    const Quaternionf rotation = ct->GetRotation();
    const Vector3f target = ct->GetPosition() + RotateVectorByQuat(rotation, Vector3f(0, 0, m_PlaneDistance));
    if (rt->GetPosition() != target)
    {
        rt->SetPositionWithoutNotification(target);
        changeMask |= 1;
    }
    const Quaternionf own = rt->GetRotation();
    if (!(own.x == rotation.x && own.y == rotation.y && own.z == rotation.z && own.w == rotation.w))
    {
        rt->SetRotationWithoutNotification(rotation);
        changeMask |= 2;
    }
}

void Canvas::UpdateCameraPlacement()
{
    int mask = 0;
    PlaceInFrontOfCamera(mask);
    if (mask != 0)
        if (RectTransform* rt = GetRectTransform())
            rt->SendTransformChanged(mask);
}

float ComputeGroupAlpha(Transform* transform, Transform* stop, float inherited)
{
    float alpha = 1.0f;
    for (Transform* t = transform; t != nullptr && t != stop; t = t->GetParent())
    {
        Quelt::GameObject* go = t->GetGameObjectPtr();
        CanvasGroup* group = go != nullptr ? go->QueryComponentExactType<CanvasGroup>() : nullptr;
        if (group == nullptr || !group->GetEnabled())
            continue;
        alpha *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            return alpha;
    }
    return alpha * inherited;
}

// Covers the stretch between this canvas and its parent, then recurses. The parent's transform is
// the stop because the parent's own call counts the groups there; otherwise they would be
// multiplied in twice.
float Canvas::ComputeInheritedAlpha()
{
    if (m_ParentCanvas == nullptr)
        return ComputeGroupAlpha(CanvasTransformOf(*this), nullptr, 1.0f);
    return ComputeGroupAlpha(CanvasTransformOf(*this), CanvasTransformOf(*m_ParentCanvas),
                             m_ParentCanvas->ComputeInheritedAlpha());
}

// ---- Per frame ----

void Canvas::CompleteBatchJobs()
{
    // Brings all outstanding work on the batch data to an end, so it must precede any read of
    // groups or bounds and any change of elements or buffers. The batch job is waited for first
    // because the pending step below gets an empty fence and cannot wait for it.
    WaitForJobGroupAndClear(m_BatchData.jobFence);
    if (m_BatchData.geometryFence != 0 && IsGfxDeviceCreated())
        GetGfxDevice().PutGeometryJobFence(m_BatchData.geometryFence);
    m_BatchData.geometryFence = 0;
    if (m_PendingGeometry != nullptr)
    {
        // The device could not map the buffers: the records still go.
        FillCanvasGeometryStep(m_PendingGeometry, JobGroupID(), nullptr, nullptr, false, false);
        m_PendingGeometry = nullptr;
    }
}

// One pass over the tree: fit, rebuild, sync renderers, then schedule geometry if anything
// changed. A fit here forces the nested canvases to be fitted as well.
void Canvas::UpdateCanvas(bool force)
{
    if (force || m_RectTransformDirty)
    {
        UpdateCanvasRectTransform(true);
        m_RectTransformDirty = false;
        force = true;
    }
    const float alpha = ComputeInheritedAlpha();
    // The previous batch job reads the elements that the rebuild and the
    // renderers' sync are about to write (or move): it finishes first.
    WaitForJobGroupAndClear(m_BatchData.jobFence);
    RebuildElements();
    // Must follow the rebuild, which gives renderers their slots, and precede the flag test, since
    // the sync can change the elements.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SyncDirtyRenderers(*this);
    if ((m_Elements.flags & kCanvasElementsChanged) != 0)
    {
        CompleteBatchJobs();
        ScheduleBatchJob(alpha);
        // The new job will write different bounds, so the cached boxes here and on all ancestors
        // are outdated.
        m_BoundsDirty = true;
        m_Elements.flags &= uint16_t(~kCanvasElementsChanged);
        if (m_ParentCanvas != nullptr)
            m_ParentCanvas->MarkBoundsDirtyUpwards();
    }
    for (size_t i = 0; i < m_NestedCanvases.size(); ++i)
        m_NestedCanvases[i]->UpdateCanvas(force);
}

namespace
{
// What the geometry job needs after the scheduling call has returned. The device supplies the
// mapped vertex and index memory through the base, and batchFence makes the job wait for the
// batching that produces its input.
struct CanvasGeometryJobData : GeometryJobData
{
    JobGroupID batchFence;
    CanvasBatchJobData* shared = nullptr;
    bool linearColor = false;
    bool colorsBGRA = false;
};

// Fills the mapped buffers and deletes its own data, so it may run once per allocation.
// ScheduleBatchJob calls it directly when the device did not take the job.
void FillCanvasGeometryJob(void* userData)
{
    CanvasGeometryJobData* data = static_cast<CanvasGeometryJobData*>(userData);
    FillCanvasGeometryStep(data->shared, data->batchFence, data->vertices, data->indices, data->linearColor,
                           data->colorsBGRA);
    QueltDelete(data, kMemTempJobAlloc);
}

VersionedIndexAllocator& CanvasGeometryJobFences()
{
    static VersionedIndexAllocator fences(kMemGfxDevice);
    return fences;
}
} // namespace

// Creates the vertex declaration and buffers on first use and enlarges the buffers when needed.
// They do not shrink, so a canvas whose size varies settles at its largest.
void Canvas::EnsureBuffers(int vertexCount, int indexCount)
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_BatchData.vertexDeclaration == nullptr)
    {
        ChannelLayout layout;
        const ChannelFormatDimension formats[kShaderChannelCount] = {{kChannelFormatFloat, 3},
                                                                     {kChannelFormatFloat, 3},
                                                                     {kChannelFormatColor, 4},
                                                                     {kChannelFormatFloat, 2},
                                                                     {kChannelFormatFloat, 2},
                                                                     {0, 0},
                                                                     {0, 0},
                                                                     {kChannelFormatFloat, 4}};
        // Offsets accumulate in channel order and must match the layout of CanvasVertex. Three
        // floats, three floats, a 4-byte colour, two pairs of floats and four floats start at 0,
        // 12, 24, 28, 36 and 44, and end at 60. Channels with dimension 0 take no room.
        uint8_t offset = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            layout.channels[c] = ChannelInfo{0, offset, formats[c].format, formats[c].dimension};
            offset = uint8_t(offset + (formats[c].format == kChannelFormatColor ? 4 : 4 * formats[c].dimension));
        }
        m_BatchData.vertexStride = sizeof(CanvasVertex);
        m_BatchData.vertexDeclaration = device.GetVertexDeclaration(layout);
    }
    const size_t vertexBytes = size_t(vertexCount) * sizeof(CanvasVertex);
    // Indices are 16-bit, so 1500 of them need 3000 bytes. ScheduleBatchJob uses the same factor
    // for the mapped size.
    const size_t indexBytes = size_t(indexCount) * 2;
    if (m_BatchData.vertexBuffer == nullptr)
        m_BatchData.vertexBuffer = device.CreateVertexBuffer();
    if (m_BatchData.vertexBuffer != nullptr && m_BatchData.vertexBuffer->GetBufferSize() < vertexBytes)
        device.UpdateBuffer(m_BatchData.vertexBuffer, 1, 0, vertexBytes, nullptr, 0);
    if (m_BatchData.indexBuffer == nullptr)
        m_BatchData.indexBuffer = device.CreateIndexBuffer();
    if (m_BatchData.indexBuffer != nullptr && m_BatchData.indexBuffer->GetBufferSize() < indexBytes)
        device.UpdateBuffer(m_BatchData.indexBuffer, 1, 0, indexBytes, nullptr, 0);
}

// Starts batching and, behind it, the job that fills the buffers. The old results are cleared
// first, so each early return leaves an empty canvas and not last frame's batches.
void Canvas::ScheduleBatchJob(float alpha)
{
    m_BatchData.groups.clear();
    m_BatchData.batchCount = 0;
    m_BatchData.bounds = EmptyCanvasBounds();
    const int vertexTotal = m_Elements.vertexTotal, indexTotal = m_Elements.indexTotal;
    EnsureBuffers(vertexTotal, indexTotal);
    // A canvas that is fully transparent schedules nothing, whatever its elements hold.
    const int count = alpha > 0.0f ? int(m_Elements.elements.size()) : 0;
    if (count == 0 || vertexTotal <= 0 || indexTotal <= 0)
        return;
    CanvasBatchJobData* shared = ScheduleCanvasBatchJobs(m_BatchData, m_Elements.elements.data(), count, alpha,
                                                         GetEffectiveRenderMode() != kCanvasWorldSpace);
    if (shared == nullptr)
        return;
    // The batch job is already running but there is nowhere to write geometry. The shared data is
    // kept so that CompleteBatchJobs can finish and release it.
    if (!IsGfxDeviceCreated() || m_BatchData.vertexBuffer == nullptr || m_BatchData.indexBuffer == nullptr)
    {
        m_PendingGeometry = shared;
        return;
    }
    GfxDevice& device = GetGfxDevice();
    CanvasGeometryJobData* data = QUELT_NEW(CanvasGeometryJobData, kMemTempJobAlloc)();
    data->batchFence = m_BatchData.jobFence;
    data->shared = shared;
    data->linearColor = GetActiveColorSpace() == kLinearColorSpace;
    data->colorsBGRA = GetGraphicsCaps().reversedVertexColorByteOrder;
    m_BatchData.geometryFence = CanvasGeometryJobFences().Allocate();
    GeometryJobInstruction instruction;
    instruction.fence = m_BatchData.geometryFence;
    instruction.jobData = data;
    instruction.vertexBuffer = m_BatchData.vertexBuffer;
    instruction.vertexSize = size_t(vertexTotal) * sizeof(CanvasVertex);
    instruction.vertexStride = sizeof(CanvasVertex);
    instruction.indexBuffer = m_BatchData.indexBuffer;
    instruction.indexSize = size_t(indexTotal) * 2;
    device.ScheduleGeometryJobs(&FillCanvasGeometryJob, &instruction, 1);
    // A scheduled job owns its data and may have freed it already, so the
    // device's fence, not the data, says whether it runs. The device runs
    // no job without its memory: then the records still go.
    if (!device.IsGeometryJobFenceOpen(instruction.fence))
        FillCanvasGeometryJob(data);
}

// Wraps one group in an intermediate renderer for the camera's queue, or the common one when
// camera is null. The bounds are those of the whole sorting root, so its groups are culled and
// sorted as one.
void Canvas::EmitBatchGroup(const CanvasBatchGroup& group, const Matrix4x4f& matrix, int layer, Camera* camera,
                            int counter)
{
    const MinMaxAABB bounds = FindSortingRootCanvas() == this ? GetBounds() : m_ParentCanvas->GetSortingRootBounds();
    // Infinite limits mark a box that nothing was added to, so there is nothing to draw.
    if (bounds.m_Min == Vector3f::infinity || bounds.m_Max == -Vector3f::infinity)
        return;
    CanvasBatchIntermediateRenderer* renderer = new CanvasBatchIntermediateRenderer();
    renderer->Initialize(m_BatchData.vertexBuffer, m_BatchData.vertexDeclaration, m_BatchData.vertexStride,
                         m_BatchData.indexBuffer, matrix, uint16_t(counter),
                         AABB(bounds.GetCenter(), bounds.GetExtent()), PPtr<Quelt::Material>(group.materialID), layer,
                         0, false);
    Canvas* root = FindSortingRootCanvas();
    // Packs layer and order into one unsigned key, layer on top. Adding 0x8000 keeps negative
    // values below positive ones: order -1 becomes 0x7FFF and order 0 becomes 0x8000, so layer 0
    // with order 5 gives 0x80008005.
    renderer->SetGlobalLayeringData((uint32_t(uint16_t(SortingLayerIndex(root->m_SortingLayerID) + 0x8000)) << 16) |
                                    uint32_t(uint16_t(root->m_SortingOrder + 0x8000)));
    for (int b = group.firstBatch; b < group.firstBatch + group.batchCount; ++b)
        renderer->AddSubBatch(m_BatchData.batches[size_t(b)].range, m_BatchData.batches[size_t(b)].properties);
    AddIntermediateRenderer(renderer, camera != nullptr ? &camera->GetIntermediateRenderers() : nullptr);
}

// Sends the groups in draw order and descends where a nested canvas stands. Starting from 0, a
// group, a nested canvas with two groups and another group get the numbers 1, 2, 3 and 4. A nested
// group with no canvas left uses up a number but draws nothing.
void Canvas::EmitBatches(Camera* camera, int& counter, bool force)
{
    CompleteBatchJobs();
    if (!force && camera != nullptr && !(camera->GetEnabled() && camera->IsActive()))
        return;
    Quelt::GameObject* go = GetGameObjectPtr();
    const int layer = go != nullptr ? int(go->GetLayer()) : 0;
    const Matrix4x4f matrix = GetRootLocalToWorldMatrix();
    size_t k = 0;
    for (const CanvasBatchGroup& group : m_BatchData.groups)
    {
        if (!group.isNestedCanvas || k >= m_NestedCanvases.size())
        {
            counter += 1;
            if (!group.isNestedCanvas)
                EmitBatchGroup(group, matrix, layer, camera, counter);
        }
        else
            m_NestedCanvases[k++]->EmitBatches(camera, counter, force);
    }
}

// Maps pixels to clip space and applies the root's matrix, because the vertices are stored in root
// space. On a 1920 by 1080 screen the point (960, 540) lands in the centre.
Matrix4x4f Canvas::GetOverlayMatrix()
{
    ScreenManager* screen = GetScreenManagerPtr();
    const float w = screen ? float(screen->GetWidth()) : 0.0f, h = screen ? float(screen->GetHeight()) : 0.0f;
    Matrix4x4f ortho;
    ortho.SetOrtho(0, w, 0, h, -1000, 1000);
    m_OverlayMatrix = ortho * GetRootLocalToWorldMatrix();
    return m_OverlayMatrix;
}

void Canvas::DrawOverlayBatchGroup(const CanvasBatchGroup& group)
{
    Quelt::Material* material = static_cast<Quelt::Material*>(PPtrBase::Dereference(group.materialID));
    if (material == nullptr || g_SharedPassContext == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        // Null channels mean the pass could not be set up, and it is then skipped without
        // affecting the remaining passes.
        const ChannelAssigns* channels = material->SetPassSlow(pass, *g_SharedPassContext, 0, true);
        if (channels == nullptr || m_BatchData.vertexBuffer == nullptr || m_BatchData.indexBuffer == nullptr)
            continue;
        VertexStreamSource stream;
        stream.buffer = m_BatchData.vertexBuffer;
        stream.stride = m_BatchData.vertexStride;
        for (int b = group.firstBatch; b < group.firstBatch + group.batchCount; ++b)
        {
            const CanvasBatch& batch = m_BatchData.batches[size_t(b)];
            device.SetShaderPropertiesShared(*batch.properties);
            if (IsDrawListRecording())
                NoteDrawListDraw(nullptr);
            device.DrawBuffers(m_BatchData.indexBuffer, &stream, 1, &batch.range, 1, m_BatchData.vertexDeclaration,
                               *channels);
        }
    }
}

// Draws directly on the device, without a camera queue. The order follows the groups, with nested
// canvases drawn where their group stands.
void Canvas::DrawOverlay()
{
    CompleteBatchJobs();
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    size_t k = 0;
    for (const CanvasBatchGroup& group : m_BatchData.groups)
    {
        if (group.isNestedCanvas && k < m_NestedCanvases.size())
        {
            m_NestedCanvases[k++]->DrawOverlay();
            continue;
        }
        if (group.isNestedCanvas)
            continue;
        // The projection already contains the root's transform, so world and view must be identity
        // or it would be applied on top of them.
        device.SetProjectionMatrix(GetOverlayMatrix());
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.SetViewMatrix(Matrix4x4f::identity);
        DrawOverlayBatchGroup(group);
    }
    // No groups can mean that this canvas has no vertices of its own or an alpha of 0. Nested
    // canvases are still drawn, since they may have geometry, and a group that ignores its parents
    // may keep them visible.
    if (m_BatchData.groups.empty())
        for (Canvas* nested : m_NestedCanvases)
            nested->DrawOverlay();
}

// ---- Default material and rect utilities ----

Quelt::Material* GetDefaultCanvasMaterial()
{
    // The material can be destroyed elsewhere, which would leave the pointer dangling. Looking up
    // the ID detects that, and a new one is created. If the shader is not found the result is null
    // and the next call tries again.
    if (gDefaultCanvasMaterial != nullptr && Object::IDToPointer(gDefaultCanvasMaterialID) == gDefaultCanvasMaterial)
        return gDefaultCanvasMaterial;
    gDefaultCanvasMaterial = nullptr;
    Shader* shader = GetScriptMapper().FindShader("UI/Default");
    if (shader == nullptr)
        return nullptr;
    gDefaultCanvasMaterial = Quelt::Material::CreateMaterial(*shader, 61);
    if (gDefaultCanvasMaterial != nullptr)
    {
        gDefaultCanvasMaterial->SetName("Default UI Material");
        gDefaultCanvasMaterialID = gDefaultCanvasMaterial->GetInstanceID();
    }
    return gDefaultCanvasMaterial;
}

namespace
{
// Sums how far each transform between the element and the canvas, both excluded, would shift when
// rounded to whole pixels. With s = 1 a local x of 10.3 adds -0.3. The 0.4999 makes exact halves
// round down, so 10.5 adds -0.5.
Vector3f ComputePixelSnapOffset(Transform& element, Transform* canvasTransform, float s)
{
    Vector3f offset(0, 0, 0);
    for (Transform* t = element.GetParent(); t != nullptr && t != canvasTransform; t = t->GetParent())
    {
        const Vector3f local = t->GetLocalPosition();
        const float vx = local.x * s, vy = local.y * s;
        offset.x += std::floor(vx + 0.4999f) - vx;
        offset.y += std::floor(vy + 0.4999f) - vy;
    }
    return offset / s;
}

// Conditions for snapping: world-space canvases have no fixed pixel grid, and a scale of 0 would
// be divided by later. Passing this check also guarantees the RectTransform that MakeSnapSpace
// uses unchecked.
bool CanSnap(Transform* element, Canvas* canvas)
{
    return canvas != nullptr && element != nullptr && canvas->GetEffectiveRenderMode() != kCanvasWorldSpace &&
           canvas->GetRootScaleFactor() != 0.0f && canvas->GetRectTransform() != nullptr;
}

// Takes the point into canvas space, rounds it to whole pixels counted from the canvas edge, and
// brings it back. With s = 1, a canvas edge at -400.5 and x = 10.3, the floor of 411.3 is 411,
// which gives 10.5: exactly 411 pixels from the edge.
Vector2f SnapPoint(const Vector2f& point, const Vector3f& offset, const Matrix4x4f& m, const Matrix4x4f& inverse,
                   const Rectf& canvasRect, float s)
{
    Vector3f q;
    m.PerspectiveMultiplyPoint3(Vector3f(point.x + offset.x, point.y + offset.y, offset.z), q);
    q.x = (std::floor(q.x * s - canvasRect.x + 0.5f) + canvasRect.x) / s;
    q.y = (std::floor(q.y * s - canvasRect.y + 0.5f) + canvasRect.y) / s;
    const Vector3f back = inverse.MultiplyPoint3(q);
    return Vector2f(back.x, back.y);
}

// Values shared by all points of one element, so PixelAdjustRect inverts the matrix once for its
// four points.
struct SnapSpace
{
    Matrix4x4f m;
    Matrix4x4f inverse;
    Rectf canvasRect;
    float s;
    Vector3f offset;
};

SnapSpace MakeSnapSpace(Transform& element, Canvas& canvas)
{
    SnapSpace space;
    RectTransform* canvasRT = canvas.GetRectTransform();
    space.s = canvas.GetRootScaleFactor();
    space.m = canvasRT->GetWorldToLocalMatrix() * element.GetLocalToWorldMatrix();
    Matrix4x4f::Invert_Full(space.m, space.inverse);
    space.canvasRect = canvasRT->GetRect();
    space.offset = ComputePixelSnapOffset(element, canvasRT, space.s);
    return space;
}
} // namespace

Vector2f PixelAdjustPoint(const Vector2f& point, Transform* elementTransform, Canvas* canvas)
{
    if (!CanSnap(elementTransform, canvas))
        return point;
    const SnapSpace space = MakeSnapSpace(*elementTransform, *canvas);
    return SnapPoint(point, space.offset, space.m, space.inverse, space.canvasRect, space.s);
}

Rectf PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
{
    if (rectTransform == nullptr)
        return Rectf(0, 0, 0, 0);
    const Rectf r = rectTransform->GetRect();
    if (!CanSnap(rectTransform, canvas))
        return r;
    const SnapSpace space = MakeSnapSpace(*rectTransform, *canvas);
    const auto snap = [&](float x, float y)
    { return SnapPoint(Vector2f(x, y), space.offset, space.m, space.inverse, space.canvasRect, space.s); };
    // Snaps the midpoints of the four edges and takes the size from the results, so opposite edges
    // both lie on the grid. With no offset, scale 1 and a canvas edge at 0, edges at 0.3 and 10.9
    // become 0 and 11, and the width 11 instead of 10.6.
    const Vector2f left = snap(r.x, r.y + r.height / 2), bottom = snap(r.x + r.width / 2, r.y);
    const Vector2f right = snap(r.x + r.width, r.y + r.height / 2), top = snap(r.x + r.width / 2, r.y + r.height);
    return Rectf(left.x, bottom.y, right.x - left.x, top.y - bottom.y);
}

namespace
{
// Projects p onto the line and clamps to the ends. From (0, 0) to (10, 0), the point (12, 0) gives
// t = 1.2 and so its distance to the far end, 2. A segment of zero length is treated as a point,
// which avoids dividing by zero.
float PointSegmentDistance(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const Vector3f ab = b - a;
    const float lengthSquared = Dot(ab, ab);
    if (lengthSquared == 0.0f)
        return Magnitude(p - a);
    const float t = Dot(p - a, ab) / lengthSquared;
    if (t < 0.0f)
        return Magnitude(p - a);
    if (t > 1.0f)
        return Magnitude(p - b);
    return Magnitude(p - (a + ab * t));
}

// Returns 0 inside the quad, otherwise the distance to its nearest edge. The corners must run
// around the outline in order, because neighbours in the array are taken as edges.
float PointQuadDistance(const Vector3f corners[4], const Vector2f& p)
{
    bool inside = false;
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f& u = corners[(i + 1) % 4];
        const Vector3f& v = corners[i];
        // Even-odd test: each edge crossed to the right of the point flips the result. The first
        // condition holds only when the edge's ends differ in y, so the division that follows
        // cannot be by zero.
        if ((p.y < u.y) != (p.y < v.y) && p.x < (p.y - u.y) * (v.x - u.x) / (v.y - u.y) + u.x)
            inside = !inside;
    }
    if (inside)
        return 0.0f;
    float best = PointSegmentDistance(Vector3f(p.x, p.y, 0), corners[0], corners[1]);
    for (int i = 1; i < 4; ++i)
        best = std::min(best, PointSegmentDistance(Vector3f(p.x, p.y, 0), corners[i], corners[(i + 1) % 4]));
    return best;
}
} // namespace

bool RectangleContainsScreenPoint(RectTransform* rt, const Vector2f& point, Camera* camera)
{
    if (rt == nullptr)
        return false;
    const Rectf r = rt->GetRect();
    Vector3f corners[4] = {Vector3f(r.x, r.y, 0), Vector3f(r.x, r.y + r.height, 0),
                           Vector3f(r.x + r.width, r.y + r.height, 0), Vector3f(r.x + r.width, r.y, 0)};
    for (Vector3f& c : corners)
        c = rt->TransformPoint(c);
    // With a camera, the rect is hit when the ray through the point meets either of the two
    // triangles that share the diagonal from corner 0 to corner 2.
    if (camera != nullptr)
    {
        const Ray ray = camera->ScreenPointToRay(point);
        float t = 0;
        return IntersectRayTriangle(ray, corners[0], corners[1], corners[2], t) ||
               IntersectRayTriangle(ray, corners[0], corners[2], corners[3], t);
    }
    // Without a camera the corners' world x and y are compared directly with the screen point,
    // which fits overlay canvases, where a world unit is a pixel.
    return PointQuadDistance(corners, point) == 0.0f;
}
