/*
 * Keeps a renderer component, its scene node and its draw state in step. Leaving the scene happens
 * at once, but joining is deferred: the renderer is linked into an update list, and
 * UpdateAllRenderersInternal later calls UpdateRenderer on it. A scene handle of -1 means not in
 * the scene, and the methods that write the node do nothing then. Transform and bounds changes set
 * dirty flags that UpdateTransformInfo resolves. The base class is handed the property sheet
 * pointer and the sorting key, so both must be passed on again whenever their sources change.
 */
#include "Runtime/Rendering/Renderer.h"

#include "Runtime/Lighting/LOD/LODGroup.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Objects/Behaviours/TagManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

QUELT_REGISTER_CORE_CLASS(Renderer, &Renderer::InitializeClass, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Renderer)

namespace
{
// Bit 4 of a game object's supported messages: OnWillRenderObject.
const uint32_t kSupportsWillRenderObject = 1u << 4;

TagManager* FindTagManager()
{
    return static_cast<TagManager*>(GetManagerPtrFromContext(ManagerContext::kTagManager));
}
} // namespace

// Renderers waiting for the next update pass. A function-local static, so it exists whenever it is
// first asked for.
RendererList& GetRendererUpdateList()
{
    static RendererList list;
    return list;
}

// Renderers that were linked again during a pass; they wait here until a pass that merges them
// back.
RendererList& GetRendererDeferredUpdateList()
{
    static RendererList list;
    return list;
}

// The list node is a member that carries a pointer back to its renderer, so linking allocates
// nothing and a pass can get from node to renderer.
Renderer::Renderer(RendererType type, MemLabelIdentifier label, ObjectCreationMode mode)
    : Quelt::Component(label, mode), BaseRenderer(type), m_Materials(label), m_SubsetIndices(label),
      m_UpdateListNode(this)
{
    SetLightProbeUsageValue(1);
    SetReflectionProbeUsage(1);
}

Renderer::~Renderer()
{
    // Gives up only the renderer's own reference: a render node that holds the sheet keeps it
    // alive.
    ClearCustomProperties();
    // The node lives inside this object, so a list must not keep a link to it.
    m_UpdateListNode.RemoveFromList();
}

void Renderer::InitializeClass()
{
    // Routes game object messages to the renderer. Both handlers ignore the message's data and
    // read the current state instead.
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(Renderer), kTransformChanged,
        [](Object* receiver, int, MessageData&) { static_cast<Renderer*>(receiver)->TransformChanged(); },
        kMessageParameterInt);
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(Renderer), kLayerChanged,
        [](Object* receiver, int, MessageData&) { static_cast<Renderer*>(receiver)->LayerChanged(); }, 0);
}

// ---- Lifecycle ----

void Renderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The flags may have changed with the loaded data, so the current visibility is applied again
    // to bring scene membership in line.
    if ((int(mode) & 1) == 0)
        SetVisible(m_Visible);
    if ((int(mode) & (1 | 4 | 8)) != 0)
        RefreshSortingLayerIndex();
    // Links even a disabled renderer as long as it is active; UpdateRenderer then decides whether
    // it joins the scene.
    UpdateManagerState(GetGameObjectPtr() != nullptr && IsActive());
    // Comes after the layer index refresh, because the key is built from that index.
    RecomputeSortingKey();
    TransformChanged();
}

void Renderer::Deactivate(Quelt::DeactivateOperation operation)
{
    Super::Deactivate(operation);
    RemoveFromScene();
    m_UpdateListNode.RemoveFromList();
}

void Renderer::MainThreadCleanup()
{
    RemoveFromScene();
    m_UpdateListNode.RemoveFromList();
    // The group caches pointers to its renderers, so it has to forget this one before the object
    // goes.
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveFromCachedRenderers(this);
    m_LODGroup = nullptr;
    Super::MainThreadCleanup();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    // Loaded data may hold a subset array whose length differs from the material count.
    HealSubsetIndices();
}

void Renderer::SmartReset()
{
    Super::SmartReset();
    SetMaterialCount(1);
}

// ---- Visibility and enabling ----

bool Renderer::ShouldBeInScene() const
{
    // The single test for scene membership, shared by SetVisible and UpdateRenderer so that they
    // can't disagree.
    return m_Enabled && m_Visible && GetGameObjectPtr() != nullptr && IsActive();
}

void Renderer::SetEnabled(bool enabled)
{
    m_Enabled = enabled;
    // Passes the unchanged visibility on, only to have membership worked out again with the new
    // enabled state.
    SetVisible(m_Visible);
}

void Renderer::SetVisible(bool visible)
{
    m_Visible = visible;
    const bool should = ShouldBeInScene();
    // Being queued counts as being in, so showing a renderer twice before a pass links it once,
    // and hiding it before the pass takes it off the list.
    const bool queuedOrIn = IsInScene() || IsInUpdateList();
    if (should == queuedOrIn)
        return;
    if (!should)
    {
        RemoveFromScene();
        m_UpdateListNode.RemoveFromList();
        InvokeEvent(1);
    }
    else if (!IsInUpdateList())
        GetRendererUpdateList().push_front(m_UpdateListNode);
}

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    InvokeEvent(0);
    if (GetGameObjectPtr() != nullptr)
        GetGameObject().SendMessage(kBecameVisible);
}

void Renderer::RendererBecameInvisible()
{
    BaseRenderer::RendererBecameInvisible();
    if (GetGameObjectPtr() != nullptr)
        GetGameObject().SendMessage(kBecameInvisible);
    InvokeEvent(1);
}

// ---- Scene registration ----

void Renderer::AddToScene()
{
    // The handle may still be -1 afterwards, as the scene can refuse; UpdateRenderer checks for
    // that.
    if (m_SceneHandle == -1)
        m_SceneHandle = GetRendererScene().AddRenderer(this);
}

void Renderer::RemoveFromScene()
{
    if (m_SceneHandle == -1)
        return;
    // Asked while the handle still names a node; after the removal there is nothing left to ask.
    const bool wasVisible = IsVisibleInScene();
    GetRendererScene().RemoveRenderer(m_SceneHandle);
    // Reset before the notification, so that a handler which leads back here returns at once
    // instead of removing the node twice.
    m_SceneHandle = -1;
    if (wasVisible)
        RendererBecameInvisible();
}

void Renderer::UpdateSceneHandle()
{
    if (m_SceneHandle == -1)
        return;
    RendererScene& scene = GetRendererScene();
    // The handle indexes both the bounding boxes and the nodes. The box is written in place, and
    // the dirty mark is cleared once it is current.
    GetWorldAABB(scene.GetBoundingBoxes()[m_SceneHandle]);
    SceneNode& node = scene.GetNode(m_SceneHandle);
    node.boundsDirty = false;
    node.needsWillRenderObject =
        GetGameObjectPtr() != nullptr && (GetGameObject().GetSupportedMessages() & kSupportsWillRenderObject) != 0;
    node.layer = uint32_t(GetLayer());
    UpdateLODGroup();
}

void Renderer::UpdateLODGroup()
{
    if (m_SceneHandle == -1)
        return;
    SceneNode& node = GetRendererScene().GetNode(m_SceneHandle);
    uint32_t index = 0, mask = 0;
    // Without a group, index and mask stay 0.
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODGroupIndexAndMask(*this, index, mask);
    node.lodDataSet = 0;
    node.lodGroupIndex = uint16_t(index);
    node.lodMask = mask;
}

void Renderer::MarkNodeDirty()
{
    if (m_SceneHandle != -1)
        GetRendererScene().SetDirty(m_SceneHandle);
}

void Renderer::BoundsChanged()
{
    // The matrix is still good, so only the bounds are marked; TransformChanged marks both.
    SetBoundsDirty(true);
    MarkNodeDirty();
}

void Renderer::TransformChanged()
{
    SetTransformDirty(true);
    SetBoundsDirty(true);
    MarkNodeDirty();
}

void Renderer::LayerChanged()
{
    // Patches the one field in place, with no need to queue the renderer or recompute its bounds.
    if (m_SceneHandle != -1)
        GetRendererScene().GetNode(m_SceneHandle).layer = uint32_t(GetLayer());
}

void Renderer::SupportedMessagesDidChange(int mask)
{
    // Must test the same bit as UpdateSceneHandle, which sets this field from the game object's
    // mask.
    if (m_SceneHandle != -1)
        GetRendererScene().GetNode(m_SceneHandle).needsWillRenderObject =
            (uint32_t(mask) & kSupportsWillRenderObject) != 0;
}

void Renderer::UpdateRenderer()
{
    if (ShouldBeInScene())
    {
        AddToScene();
        // Refused while culling runs: queued again, or it would never join.
        if (m_SceneHandle == -1)
            UpdateManagerState(true);
        UpdateSceneHandle();
    }
    else
        RemoveFromScene();
}

// ---- Update list ----

void Renderer::UpdateManagerState(bool linked)
{
    // Only linking is handled here: unlinking doesn't take the renderer out of the scene.
    if (!linked)
        m_UpdateListNode.RemoveFromList();
    else if (!IsInUpdateList())
        GetRendererUpdateList().push_front(m_UpdateListNode);
}

// Runs one update pass. A renderer the scene refuses goes from the pass back to the main list and
// then to the deferred list, where it stays until a call with mergeDeferred set. That way it is
// tried once per pass and can't keep the loop running.
void Renderer::UpdateAllRenderersInternal(bool mergeDeferred)
{
    RendererList& list = GetRendererUpdateList();
    RendererList& deferred = GetRendererDeferredUpdateList();
    if (mergeDeferred)
        list.append(deferred);
    // Only what was in the list when the pass began is visited: a renderer
    // that links itself again lands in front of the cursor.
    RendererList pass;
    pass.append(list);
    while (!pass.empty())
    {
        RendererListNode& node = pass.front();
        // Unlinked before the update, since UpdateManagerState links only a renderer that is in no
        // list; otherwise a refused renderer could not queue itself again.
        node.RemoveFromList();
        node.GetData()->UpdateRenderer();
    }
    // The main list now holds just what was linked during the pass.
    deferred.append(list);
}

// ---- Materials and subsets ----

PPtr<Quelt::Material> Renderer::GetMaterialPPtr(int index) const
{
    // Out of range gives an empty reference rather than an error; GetAndAssignInstantiatedMaterial
    // relies on this for slots that don't exist yet.
    if (index < 0 || size_t(index) >= m_Materials.size())
        return PPtr<Quelt::Material>();
    return m_Materials[index];
}

void Renderer::SetMaterialCount(int count)
{
    if (count < 0 || size_t(count) == m_Materials.size())
        return;
    m_Materials.resize_initialized(size_t(count), PPtr<Quelt::Material>());
    // The subset array has to follow the new count. With indices 5, 7 and a count going from 2 to
    // 4, it becomes 5, 7, 2, 3.
    HealSubsetIndices();
    MarkNodeDirty();
}

void Renderer::HealSubsetIndices()
{
    // An empty array means that each slot draws the sub-mesh of its own number, so there is
    // nothing to adjust.
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    // New slots draw their own sub-mesh.
    const size_t old = m_SubsetIndices.size();
    m_SubsetIndices.resize_uninitialized(m_Materials.size());
    // When the array shrinks, old is already past the end and the loop does nothing; the tail is
    // simply cut.
    for (size_t i = old; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = uint32_t(i);
    MarkNodeDirty();
}

void Renderer::SetMaterial(PPtr<Quelt::Material> material, int index)
{
    if (index < 0 || size_t(index) >= m_Materials.size())
    {
        ErrorStringObject(Format("Material index %d is out of range: the renderer has %d material slots.", index,
                                 int(m_Materials.size()))
                              .c_str(),
                          GetInstanceID());
        return;
    }
    m_Materials[index] = material;
}

void Renderer::SetMaterialArray(const dynamic_array<PPtr<Quelt::Material>>& materials,
                                const dynamic_array<uint32_t>& subsetIndices)
{
    m_Materials.assign(materials.begin(), materials.end());
    m_SubsetIndices.assign(subsetIndices.begin(), subsetIndices.end());
}

Quelt::Material* Renderer::GetAndAssignInstantiatedMaterial(int slot, bool editMode)
{
    Quelt::Material* current = GetMaterialPPtr(slot);
    Quelt::Material* instance = Quelt::Material::GetInstantiatedMaterial(current, this, editMode);
    // Stored only when a new instance was made. A negative slot still gets its material returned,
    // but nothing is assigned.
    if (slot >= 0 && instance != current)
    {
        // Slot 3 on a renderer with two slots grows it to four and leaves slot 2 empty.
        if (size_t(slot) >= m_Materials.size())
            SetMaterialCount(slot + 1);
        m_Materials[slot] = PPtr<Quelt::Material>(instance);
    }
    return instance;
}

int Renderer::GetSubsetIndex(int index) const
{
    // Without an entry the slot number itself is the sub-mesh.
    if (m_SubsetIndices.empty() || index < 0 || size_t(index) >= m_SubsetIndices.size())
        return index;
    return int(m_SubsetIndices[index]);
}

void Renderer::SetSubsetIndex(int slot, int subMesh)
{
    // The first explicit index writes out the implied mapping, so the other slots keep their
    // sub-mesh: setting slot 1 of three to 5 gives 0, 5, 2.
    if (m_SubsetIndices.empty())
    {
        m_SubsetIndices.resize_uninitialized(m_Materials.size());
        for (size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = uint32_t(i);
    }
    if (slot >= 0 && size_t(slot) < m_SubsetIndices.size())
        m_SubsetIndices[slot] = uint32_t(subMesh);
    MarkNodeDirty();
}

void Renderer::ClearSubsetIndices()
{
    m_SubsetIndices.clear_dealloc();
    MarkNodeDirty();
}

// ---- Lightmaps ----

bool Renderer::SetLightmapIndexInt(int index, LightmapType type)
{
    return SetLightmapIndexChecked(m_LightmapIndices.index[type], index);
}

void Renderer::SetLightmapST(const Vector4f& st, LightmapType type)
{
    const Vector4f& stored = m_LightmapST[type];
    // An exact comparison; setting the same value again also doesn't repeat the warning below.
    if (stored.x == st.x && stored.y == st.y && stored.z == st.z && stored.w == st.w)
        return;
    if (IsPartOfStaticBatch())
        WarningStringObject(Format("The renderer %s is a part of a static batch. Setting the lightmap scale and offset "
                                   "will not affect the rendering. The scale and offset is already burnt into the "
                                   "lightmapping UVs in the static batch.",
                                   GetName())
                                .c_str(),
                            GetInstanceID());
    // The value is stored even in a static batch, after the warning.
    m_LightmapST[type] = st;
}

// ---- Custom properties ----

ShaderPropertySheet& Renderer::GetCustomPropertiesRememberToUpdateHash()
{
    // Returns a sheet that this renderer alone holds, so it can be written without changing what a
    // render node has captured. With one node holding the sheet the count is 2: the renderer moves
    // to a copy and the node keeps the old values. The caller must recompute the hash after
    // writing, as CopyCustomPropertiesFrom does.
    if (m_OwnedProperties == nullptr)
        m_OwnedProperties = QUELT_NEW(ShaderPropertySheet, GetMemoryLabel())(GetMemoryLabel());
    else if (m_OwnedProperties->GetRefCount() != 1)
    {
        // Shared with a render node or another renderer: copy on write.
        ShaderPropertySheet* copy =
            QUELT_NEW(ShaderPropertySheet, GetMemoryLabel())(GetMemoryLabel(), *m_OwnedProperties);
        m_OwnedProperties->Release();
        m_OwnedProperties = copy;
    }
    // The base class keeps its own pointer, which must follow when the sheet was made or replaced.
    SetCustomPropertiesPointer(m_OwnedProperties);
    return *m_OwnedProperties;
}

void Renderer::CopyCustomPropertiesFrom(const ShaderPropertySheet& sheet)
{
    // Equal hashes are taken as equal contents, which spares the copy and a possible split from a
    // shared sheet.
    if (m_OwnedProperties != nullptr && m_OwnedProperties->GetHash() == sheet.GetHash())
        return;
    ShaderPropertySheet& own = GetCustomPropertiesRememberToUpdateHash();
    own.CopyFrom(sheet);
    own.ComputeHash();
}

void Renderer::ClearCustomProperties()
{
    if (m_OwnedProperties != nullptr)
        m_OwnedProperties->Release();
    m_OwnedProperties = nullptr;
    // The base pointer must not outlive the reference released above.
    SetCustomPropertiesPointer(nullptr);
}

// ---- Sorting ----

void Renderer::RecomputeSortingKey()
{
    // The key combines layer index and order, so it has to be rebuilt after either changes.
    SetGlobalLayeringData(MakeGlobalLayeringData(m_SortingLayer, m_SortingOrder));
}

void Renderer::SetupSortingOverride()
{
    RecomputeSortingKey();
}

void Renderer::RefreshSortingLayerIndex()
{
    TagManager* tags = FindTagManager();
    // The ID is what the renderer stores as its choice; the index is derived from it through the
    // tag manager and is 0 without one.
    m_SortingLayer = tags != nullptr ? int16_t(tags->GetSortingLayerIndexFromUniqueID(uint32_t(m_SortingLayerID))) : 0;
}

void Renderer::SetSortingLayerID(int id)
{
    if (id == m_SortingLayerID)
        return;
    TagManager* tags = FindTagManager();
    // ID 0 is accepted even without a tag manager. An unknown ID is reported and the old layer
    // stays.
    const bool known = id == 0 || (tags != nullptr && tags->IsSortingLayerUniqueIDValid(uint32_t(id)));
    if (!known)
    {
        ErrorStringObject("Invalid layer id. Please use the unique id of the layer (which is not the same as its index "
                          "in the list).",
                          GetInstanceID());
        return;
    }
    m_SortingLayerID = id;
    // Index first, then key: the other way round the key would still carry the old layer.
    RefreshSortingLayerIndex();
    RecomputeSortingKey();
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    RecomputeSortingKey();
}

QueltStr Renderer::GetSortingLayerName() const
{
    TagManager* tags = FindTagManager();
    return tags != nullptr ? tags->GetSortingLayerNameFromUniqueID(uint32_t(m_SortingLayerID)) : QueltStr();
}

void Renderer::SetSortingLayerName(const QueltStr& name)
{
    TagManager* tags = FindTagManager();
    // Without a tag manager no name can be looked up, and the ID falls back to 0.
    SetSortingLayerID(tags != nullptr ? int(tags->GetSortingLayerUniqueIDFromName(name)) : 0);
}

// ---- Transform and bounds ----

int Renderer::GetLayer() const
{
    return GetGameObjectPtr() != nullptr ? int(GetGameObject().GetLayer()) : 0;
}

Transform* Renderer::GetRenderingTransform() const
{
    // A statically batched renderer is placed by its batch root and not by its own transform.
    if (IsPartOfStaticBatch())
        return m_StaticBatchRoot;
    return GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
}

void Renderer::UpdateTransformInfo()
{
    if (IsTransformDirty())
    {
        // Identity and type 0 remain when there is no transform to read.
        Matrix4x4f matrix = Matrix4x4f::identity;
        int type = 0;
        if (Transform* transform = GetRenderingTransform())
            type = int(transform->CalculateTransformMatrix(matrix));
        SetWorldMatrixAndType(matrix, type);
    }
    // The order matters: the world box below is built from both the matrix and the local box, so
    // each must be current first.
    if (IsBoundsDirty())
        UpdateLocalAABB();
    AABB world;
    // Done on each call, whichever flag was set, since a change of either input moves the world
    // box.
    TransformAABB(GetTransformInfoDoNotUpdate().localAABB, GetWorldMatrix(), world);
    SetWorldAABB(world);
}

const AABB& Renderer::GetLocalAABB()
{
    return GetTransformInfo().localAABB;
}

const AABB& Renderer::GetWorldAABBUpdated()
{
    return GetTransformInfo().worldAABB;
}
