/*
 * Carries changes to one UI element into its canvas's element list by two routes. A change of
 * content sets bits in m_DirtyFlags and queues the renderer, and SyncDirtyState later copies the
 * flagged parts into the elements at its slots. A change of structure, such as a new parent or a
 * pop instruction, sets kCanvasHierarchyChangedFlag on the list instead. The routes meet in
 * AttachToCanvas, which gives the renderer a slot and flags nearly everything so that the new
 * element gets filled. Until the main slot is attached, dirty bits just gather.
 */
#include "Runtime/UI/CanvasRenderer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Meshes/BoundsUtilities.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(CanvasRenderer)

namespace
{
Transform* RendererTransformOf(const Quelt::Component& component)
{
    Quelt::GameObject* go = component.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}

// Marks the canvas's list hierarchy-dirty, then each ancestor in turn,
// stopping after the first whose list holds elements.
void MarkHierarchyDirtyUpwards(Canvas* canvas)
{
    // The emptiness test leaves out the starting canvas, so its parent gets flagged even when the
    // canvas already has elements. A null canvas makes the loop do nothing, which
    // OnCanvasHierarchyChanged relies on for a canvas without a parent.
    for (Canvas* c = canvas; c != nullptr; c = c->GetParentCanvas())
    {
        c->GetElementList().flags |= kCanvasHierarchyChangedFlag;
        if (c != canvas && !c->GetElementList().elements.empty())
            break;
    }
}

void ResizeMaterialList(dynamic_array<int32_t>& list, int count)
{
    // New entries are 0, the same ID StoreMaterial writes for a null material.
    list.resize_initialized(size_t(std::max(count, 0)), 0);
}
} // namespace

Canvas* FindCanvasInParents(Quelt::Component& component)
{
    // The walk begins at the component's own transform, so a canvas on the same game object wins
    // over one further up. Whether that canvas is active plays no part.
    for (Transform* t = RendererTransformOf(component); t != nullptr; t = t->GetParent())
        if (Quelt::GameObject* go = t->GetGameObjectPtr())
            if (Canvas* canvas = go->QueryComponentExactType<Canvas>())
                return canvas;
    return nullptr;
}

CanvasRenderer::CanvasRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode), m_SubMeshes(label), m_Materials(label), m_PopMaterials(label)
{
}

CanvasRenderer::~CanvasRenderer()
{
    // Gives back the counted reference SetMesh acquired. After MainThreadCleanup it is already
    // null, because Clear calls SetMesh(nullptr).
    if (m_MeshData != nullptr)
        m_MeshData->Release();
}

void CanvasRenderer::InitializeClass()
{
    // The transform message carries its change mask as an int, so it registers with
    // kMessageParameterInt; the other two handlers ignore their data and register with 0.
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(CanvasRenderer), kTransformChanged,
        [](Object* receiver, int, MessageData& data)
        { static_cast<CanvasRenderer*>(receiver)->OnTransformChanged(data.GetInt()); },
        kMessageParameterInt);
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(CanvasRenderer), kCanvasGroupChanged,
        [](Object* receiver, int, MessageData&) { static_cast<CanvasRenderer*>(receiver)->OnCanvasGroupChanged(); }, 0);
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(CanvasRenderer), kCanvasHierarchyChanged,
        [](Object* receiver, int, MessageData&) { static_cast<CanvasRenderer*>(receiver)->OnCanvasHierarchyChanged(); },
        0);
}

void CanvasRenderer::Queue()
{
    // m_Canvas may be null here and is passed on as it is. Without a manager the dirty bits stay
    // set but the renderer is not queued.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddDirtyRenderer(m_Canvas, *this);
}

void CanvasRenderer::MainThreadCleanup()
{
    if (m_MainSlot.list != nullptr)
        m_MainSlot.list->RemoveSlot(m_MainSlot);
    if (m_PopSlot.list != nullptr)
        m_PopSlot.list->RemoveSlot(m_PopSlot);
    // Clear has to come before the removal from the manager: its MarkDirty calls queue this
    // renderer again, and in the other order it would stay queued after its cleanup. The removal
    // also needs the canvas the renderer was queued under, so m_Canvas is set to null after it.
    Clear();
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirtyRenderer(m_Canvas, *this);
    // The totals of a list this renderer no longer counts in.
    m_Canvas = nullptr;
    Super::MainThreadCleanup();
}

void CanvasRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    Quelt::GameObject* go = GetGameObjectPtr();
    // An attached renderer already has its canvas, so the search and the flagging are skipped for
    // it. An inactive one is not given a canvas here either.
    if (go == nullptr || !go->IsActive() || m_MainSlot.IsAttached() || (int(mode) & 1) != 0)
        return;
    m_Canvas = FindCanvasInParents(*this);
    // This hands out no slot. It flags the lists, and the slot comes later through AttachToCanvas.
    if (m_Canvas != nullptr)
        MarkHierarchyDirtyUpwards(m_Canvas);
}

void CanvasRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_MainSlot.list != nullptr)
        m_MainSlot.list->flags |= kCanvasHierarchyChangedFlag;
}

void CanvasRenderer::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    // There is no comparison with the old colour, so setting the same colour again still queues
    // the renderer, unlike the cull and clipping setters.
    MarkDirty(kCanvasDirtyColor | kCanvasDirtyRebatch);
}

void CanvasRenderer::SetCull(bool cull)
{
    if (cull == m_Cull)
        return;
    m_Cull = cull;
    MarkDirty(kCanvasDirtyCull | kCanvasDirtyRebatch);
}

void CanvasRenderer::EnableRectClipping(const Rectf& rect)
{
    const float r[4] = {rect.x, rect.y, rect.width, rect.height};
    // The comparison is bytewise: 0.0 and -0.0 count as different, while a NaN with the same bits
    // counts as equal. The same rect after DisableRectClipping still gets through, because
    // clipping is then off.
    if (m_ClipEnabled && std::memcmp(r, m_ClipRect, sizeof(r)) == 0)
        return;
    m_ClipEnabled = true;
    std::memcpy(m_ClipRect, r, sizeof(r));
    MarkDirty(kCanvasDirtyClipping | kCanvasDirtyRebatch);
}

void CanvasRenderer::DisableRectClipping()
{
    if (!m_ClipEnabled)
        return;
    m_ClipEnabled = false;
    MarkDirty(kCanvasDirtyClipping | kCanvasDirtyRebatch);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    // The texture's ID is kept, not its pointer, so a texture whose ID changes later has to be set
    // again. Null stores 0 and false.
    const int32_t id = texture != nullptr ? int32_t(texture->GetTextureID()) : 0;
    bool alpha8 = false;
    // The exact class check is what makes the cast to Texture2D valid; other texture classes leave
    // alpha8 false.
    if (texture != nullptr && texture->GetClassID() == ClassID(Texture2D))
        alpha8 = static_cast<Texture2D*>(texture)->GetDataFormat() == kTexFormatAlpha8;
    if (id == m_TextureID && alpha8 == m_IsAlpha8)
        return;
    m_TextureID = id;
    m_IsAlpha8 = alpha8;
    MarkDirty(kCanvasDirtyMaterials | kCanvasDirtyRebatch);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    // There is no early return for the same mesh. Bounds and submeshes are copied at this moment,
    // so later changes to the mesh need another SetMesh to reach the renderer.
    if (m_MeshData != nullptr)
        m_MeshData->Release();
    m_MeshData = nullptr;
    m_SubMeshes.clear();
    m_LocalBounds = EmptyCanvasBounds();
    if (mesh != nullptr)
    {
        m_MeshData = mesh->AcquireSharedMeshData();
        const AABB& bounds = mesh->GetBounds();
        m_LocalBounds = MinMaxAABB(bounds.GetMin(), bounds.GetMax());
        const dynamic_array<SubMesh>& subMeshes = mesh->GetSubMeshes();
        if (subMeshes.size() > size_t(kCanvasMaxSubMeshes))
        {
            char message[96];
            std::snprintf(message, sizeof(message),
                          "Mesh has more than the %d submeshes. Extra submeshes will be ignored.", kCanvasMaxSubMeshes);
            WarningStringObject(message, GetInstanceID());
        }
        // The whole list is stored, even beyond the limit; UpdateGeometryTotals and WriteInto stop
        // at kCanvasMaxSubMeshes when they read it.
        m_SubMeshes.assign(subMeshes.begin(), subMeshes.end());
    }
    MarkDirty(kCanvasDirtyBounds | kCanvasDirtyLocalBounds | kCanvasDirtyMesh | kCanvasDirtyRebatch);
}

void CanvasRenderer::SetMaterialCount(int count)
{
    // A negative count is ignored and does not empty the list.
    if (int(m_Materials.size()) == count || count < 0)
        return;
    ResizeMaterialList(m_Materials, count);
    MarkDirty(kCanvasDirtyMaterials | kCanvasDirtyRebatch);
}

void CanvasRenderer::SetPopMaterialCount(int count)
{
    if (int(m_PopMaterials.size()) == count || count < 0)
        return;
    ResizeMaterialList(m_PopMaterials, count);
    MarkDirty(kCanvasDirtyMaterials | kCanvasDirtyRebatch);
}

namespace
{
bool StoreMaterial(dynamic_array<int32_t>& list, Quelt::Material* material, int index, int owner)
{
    if (index < 0 || size_t(index) >= list.size())
    {
        ErrorStringObject("Failed setting material. Index is out of bounds.", owner);
        return false;
    }
    const int32_t id = material != nullptr ? material->GetInstanceID() : 0;
    // The old entry is resolved before it is overwritten. The new ID is stored in either case; the
    // result only tells the caller whether to mark the renderer dirty. A bad index logs an error
    // and returns false, so nothing is queued.
    Object* before = PPtrBase::Dereference(list[size_t(index)]);
    list[size_t(index)] = id;
    return before != material;
}

Quelt::Material* LoadMaterial(const dynamic_array<int32_t>& list, int index)
{
    // Reading out of range gives null without a log entry, whereas StoreMaterial reports it.
    if (index < 0 || size_t(index) >= list.size())
        return nullptr;
    return static_cast<Quelt::Material*>(PPtrBase::Dereference(list[size_t(index)]));
}
} // namespace

void CanvasRenderer::SetMaterial(Quelt::Material* material, int index)
{
    if (StoreMaterial(m_Materials, material, index, GetInstanceID()))
        MarkDirty(kCanvasDirtyMaterials | kCanvasDirtyRebatch);
}

void CanvasRenderer::SetPopMaterial(Quelt::Material* material, int index)
{
    if (StoreMaterial(m_PopMaterials, material, index, GetInstanceID()))
        MarkDirty(kCanvasDirtyMaterials | kCanvasDirtyRebatch);
}

Quelt::Material* CanvasRenderer::GetMaterial(int index) const
{
    return LoadMaterial(m_Materials, index);
}

Quelt::Material* CanvasRenderer::GetPopMaterial(int index) const
{
    return LoadMaterial(m_PopMaterials, index);
}

void CanvasRenderer::SetHasPopInstruction(bool value)
{
    if (value == m_HasPopInstruction)
        return;
    m_HasPopInstruction = value;
    // The pop element takes a slot of its own, so this alters the structure of the list and no
    // dirty bit would do. Without a canvas the value is only stored.
    if (m_Canvas != nullptr)
        m_Canvas->GetElementList().flags |= kCanvasHierarchyChangedFlag;
}

void CanvasRenderer::Clear()
{
    // Culling, clipping, the pop instruction and the pop materials keep their values through a
    // Clear.
    SetMesh(nullptr);
    if (!(m_Color == ColorRGBAf(1, 1, 1, 1)))
        m_Color = ColorRGBAf(1, 1, 1, 1);
    SetMaterialCount(0);
    if (m_TextureID != 0 || m_IsAlpha8)
    {
        m_TextureID = 0;
        m_IsAlpha8 = false;
        MarkDirty(kCanvasDirtyMaterials | kCanvasDirtyRebatch);
    }
    // kCanvasDirtySyncInactive lets SyncDirtyState write the cleared state even when the game
    // object is inactive. Without it the element would keep the old mesh and colour until
    // reactivation.
    MarkDirty(kCanvasDirtyBounds | kCanvasDirtyLocalBounds | kCanvasDirtyMaterials | kCanvasDirtyMesh |
              kCanvasDirtyColor | kCanvasDirtySyncInactive | kCanvasDirtyRebatch);
}

void CanvasRenderer::AttachToCanvas(Canvas* canvas, bool pop)
{
    if (canvas == nullptr)
        return;
    m_Canvas = canvas;
    canvas->GetElementList().AddSlot(pop ? m_PopSlot : m_MainSlot);
    // The element behind a new slot holds nothing of this renderer yet, so each part is flagged.
    // The inactive bit is left out, so attaching alone does not force a sync of an inactive
    // object.
    m_DirtyFlags |= kCanvasDirtyAll & ~kCanvasDirtySyncInactive;
    // With both counts at 0, the next UpdateGeometryTotals adds the full geometry to this list and
    // not the difference from what an earlier list was given.
    m_VertexCount = 0;
    m_IndexCount = 0;
    Queue();
}

void CanvasRenderer::UpdateGeometryTotals()
{
    if (m_Canvas == nullptr)
        return;
    int32_t vertices = 0, indices = 0;
    const size_t used = std::min<size_t>(m_SubMeshes.size(), kCanvasMaxSubMeshes);
    for (size_t i = 0; i < used; ++i)
    {
        vertices += int32_t(m_SubMeshes[i].vertexCount);
        indices += int32_t(m_SubMeshes[i].indexCount);
    }
    // Culling comes before the doubling, so a culled renderer with a pop instruction counts 0 as
    // well.
    if (m_Cull)
        vertices = indices = 0;
    if (m_HasPopInstruction)
    {
        vertices *= 2;
        indices *= 2;
    }
    CanvasElementList& list = m_Canvas->GetElementList();
    // The totals are shared by the canvas's renderers, so each adds only the change since its last
    // contribution. A quad of 4 vertices adds 4; re-counted with a pop instruction it adds 8 - 4 =
    // 4; culled afterwards it adds 0 - 8 = -8.
    list.vertexTotal += vertices - m_VertexCount;
    list.indexTotal += indices - m_IndexCount;
    m_VertexCount = vertices;
    m_IndexCount = indices;
}

void CanvasRenderer::WriteInto(CanvasElement& e, bool pop, uint16_t dirty)
{
    Transform* transform = RendererTransformOf(*this);
    const dynamic_array<int32_t>& materials = pop ? m_PopMaterials : m_Materials;
    // Submeshes and materials pair up by index, so the shorter list decides: 3 submeshes with 1
    // material give at most 1.
    const int32_t subMeshCount =
        int32_t(std::min<size_t>(std::min<size_t>(materials.size(), m_SubMeshes.size()), kCanvasMaxSubMeshes));
    if (dirty & kCanvasDirtyOrder)
        e.order = pop ? m_PopSlot.elementIndex : m_MainSlot.elementIndex;
    // The matrix always comes from the main slot's list, for the pop element too, so the main slot
    // must be attached.
    if ((dirty & kCanvasDirtyMatrix) && transform != nullptr)
        MultiplyAffineMatrices(m_MainSlot.list->canvasMatrix, transform->GetLocalToWorldMatrix(), e.matrix);
    if (dirty & kCanvasDirtyCull)
        e.cull = m_Cull;
    if (dirty & kCanvasDirtyMesh)
    {
        // The element holds its own reference: the old one is released and the new one counted, so
        // the mesh data outlives a later SetMesh on the renderer.
        e.ReleaseMeshData();
        if (m_MeshData != nullptr)
        {
            m_MeshData->AddRef();
            e.meshData = m_MeshData;
        }
        for (int i = 0; i < kCanvasMaxSubMeshes; ++i)
            e.subMeshes[i] = size_t(i) < m_SubMeshes.size() ? m_SubMeshes[size_t(i)] : SubMesh();
        e.subMeshCount = subMeshCount;
    }
    if (dirty & kCanvasDirtyLocalBounds)
        e.localBounds = m_LocalBounds;
    if (dirty & kCanvasDirtyBounds)
    {
        // The box is built from the element's own local bounds and matrix, so those blocks must
        // run first. Empty local bounds are not transformed and stay empty.
        MinMaxAABB box = EmptyCanvasBounds();
        if (!IsEmptyCanvasBounds(e.localBounds))
            TransformMinMaxAABB(e.localBounds, e.matrix, box);
        e.SetCanvasBounds(box);
    }
    if (dirty & kCanvasDirtyClipping)
    {
        e.clipEnabled = m_ClipEnabled;
        std::memcpy(e.clipRect, m_ClipRect, sizeof(e.clipRect));
    }
    if (dirty & kCanvasDirtyColor)
        e.color = m_Color;
    if (dirty & kCanvasDirtyGroupAlpha)
        e.groupAlpha =
            ComputeGroupAlpha(transform, m_Canvas != nullptr ? RendererTransformOf(*m_Canvas) : nullptr, 1.0f);
    if (dirty & kCanvasDirtyMaterials)
    {
        for (int i = 0; i < kCanvasMaxSubMeshes; ++i)
            e.materialIDs[i] = size_t(i) < materials.size() ? materials[size_t(i)] : 0;
        // Written here as well as in the mesh block, because the count depends on both lists and
        // either may change alone.
        e.subMeshCount = subMeshCount;
        e.textureID = m_TextureID;
        e.alpha8Texture = m_IsAlpha8;
    }
}

void CanvasRenderer::SyncDirtyState()
{
    // The bits are kept on this return and the next one, so changes made before attachment or
    // while inactive wait for a later sync.
    if (!m_MainSlot.IsAttached() || m_DirtyFlags == 0)
        return;
    Quelt::GameObject* go = GetGameObjectPtr();
    if ((go == nullptr || !go->IsActive()) && (m_DirtyFlags & kCanvasDirtySyncInactive) == 0)
        return;
    const uint16_t dirty = m_DirtyFlags;
    if (dirty & (kCanvasDirtyMesh | kCanvasDirtyCull))
        UpdateGeometryTotals();
    CanvasElementList& list = *m_MainSlot.list;
    WriteInto(list.elements[size_t(m_MainSlot.elementIndex)], false, dirty);
    if (m_PopSlot.IsAttached())
    {
        CanvasElement& pop = m_PopSlot.list->elements[size_t(m_PopSlot.elementIndex)];
        // Both elements take the same matrix.
        WriteInto(pop, true, dirty);
    }
    // Bits left after the mask force a rebatch by themselves. Bounds, matrix and clipping together
    // are 0x013 and leave 0, so without kCanvasDirtyRebatch the list is not flagged; adding colour
    // leaves 0x040 and it is.
    const uint16_t alwaysRebatch = uint16_t(dirty & ~(kCanvasDirtyBounds | kCanvasDirtyMatrix | kCanvasDirtyClipping |
                                                      kCanvasDirtySyncInactive | kCanvasDirtyRebatch));
    if ((dirty & kCanvasDirtyRebatch) != 0 || alwaysRebatch != 0)
        list.flags |= kCanvasElementsChanged;
    m_DirtyFlags = 0;
}

bool CanvasRenderer::UpdateCanvas()
{
    // Returns true only when there was no canvas before and none is found now; then the caller
    // still marks the renderer dirty. Otherwise the hierarchy flag has been set on the lists
    // concerned. m_Canvas stays as it was, since AttachToCanvas assigns it.
    Canvas* old = m_Canvas;
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->RemoveDirtyRenderer(old, *this);
    Canvas* found = FindCanvasInParents(*this);
    if (found != nullptr)
    {
        if (old != nullptr && old != found)
            old->GetElementList().flags |= kCanvasHierarchyChangedFlag;
        MarkHierarchyDirtyUpwards(found);
        return false;
    }
    if (old != nullptr)
    {
        old->GetElementList().flags |= kCanvasHierarchyChangedFlag;
        return false;
    }
    return true;
}

void CanvasRenderer::OnTransformChanged(int mask)
{
    const bool snapping = m_Canvas != nullptr && m_Canvas->GetEffectiveRenderMode() != kCanvasWorldSpace &&
                          m_Canvas->GetEffectivePixelPerfect();
    if (m_CanvasMovePending)
    {
        // The mark from MarkCanvasMoved is used up by the next transform message, whichever path
        // it takes. The short path leaves out kCanvasDirtyRebatch, so the element gets its new
        // matrix and bounds without the list being flagged as changed.
        m_CanvasMovePending = false;
        if ((mask & 0x100) != 0 && !snapping)
        {
            MarkDirty(kCanvasDirtyBounds | kCanvasDirtyMatrix | kCanvasDirtyClipping);
            return;
        }
    }
    bool rebatch = true;
    if ((mask & 0x20) != 0)
        rebatch = UpdateCanvas();
    if ((mask & 0x80) != 0 && m_MainSlot.IsAttached())
    {
        m_MainSlot.list->flags |= kCanvasHierarchyChangedFlag;
        rebatch = false;
    }
    if ((mask & (1 | 2 | 8)) != 0 && snapping)
        if (Quelt::GameObject* go = GetGameObjectPtr())
        {
            MessageData data;
            go->SendMessageAny(kOnRectTransformDimensionsChange, data);
        }
    if (rebatch)
        MarkDirty(kCanvasDirtyBounds | kCanvasDirtyMatrix | kCanvasDirtyClipping | kCanvasDirtyRebatch);
}

void CanvasRenderer::OnCanvasGroupChanged()
{
    MarkDirty(kCanvasDirtyGroupAlpha | kCanvasDirtyRebatch);
}

void CanvasRenderer::OnCanvasHierarchyChanged()
{
    // The walk starts at the parent, so the canvas's own list is not flagged here. The parent has
    // to be read before m_Canvas is cleared.
    if (m_Canvas != nullptr)
        MarkHierarchyDirtyUpwards(m_Canvas->GetParentCanvas());
    m_Canvas = nullptr;
}
