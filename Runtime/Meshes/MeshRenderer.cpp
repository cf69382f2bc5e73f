/*
 * Ties a renderer to one mesh and turns that mesh into draws, either at once through Render or
 * later through a node in a render queue. The stored reference is resolved into a plain pointer in
 * one place, UpdateCachedMesh, which also moves the renderer's list node to the new mesh's users;
 * bounds, batching and drawing then reach the mesh through that pointer. Messages from the mesh
 * mark the renderer as changed or clear the pointer, so that it does not dangle.
 */
#include "Runtime/Meshes/MeshRenderer.h"

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshBatchRendering.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Rendering/RenderNodeQueue.h"

#include <algorithm>
#include <new>

QUELT_REGISTER_CORE_CLASS(MeshRenderer, &MeshRenderer::InitializeClass, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)

MeshRenderer::MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererMesh, label, mode), m_MeshUserNode(this)
{
}

MeshRenderer::~MeshRenderer()
{
    m_MeshUserNode.RemoveFromList();
}

void MeshRenderer::InitializeClass()
{
    auto modified = [](Object* receiver, int, MessageData&) { static_cast<MeshRenderer*>(receiver)->OnMeshModified(); };
    Quelt::GameObject::RegisterMessageHandler(ClassID(MeshRenderer), kDidModifyBounds, modified, 0);
    Quelt::GameObject::RegisterMessageHandler(ClassID(MeshRenderer), kDidModifyMesh, modified, 0);
    // The mesh unlinks the node itself while it is cleaned up.
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(MeshRenderer), kDidDeleteMesh,
        [](Object* receiver, int, MessageData&) { static_cast<MeshRenderer*>(receiver)->m_CachedMesh = nullptr; },
        ClassID(Mesh));
}

void MeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // This class does not transfer m_Mesh, so this picks up whatever SetSharedMesh has set by now.
    UpdateCachedMesh();
}

void MeshRenderer::MainThreadCleanup()
{
    // Unlinked together with dropping the pointer, so that the mesh no longer counts a renderer
    // being torn down among its users.
    m_MeshUserNode.RemoveFromList();
    m_CachedMesh = nullptr;
    Super::MainThreadCleanup();
}

void MeshRenderer::SetSharedMesh(PPtr<Mesh> mesh)
{
    m_Mesh = mesh;
    UpdateCachedMesh();
}

void MeshRenderer::SetAdditionalVertexStreams(Mesh* mesh)
{
    m_AdditionalVertexStreams = PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0);
}

void MeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    // Setting the same mesh again ends here, which keeps the subset indices and with them the
    // renderer's place in a static batch.
    if (mesh == m_CachedMesh)
        return;
    // Subset indices name sub-meshes of the old mesh and mean nothing for another. With no mesh
    // cached, as before the first one arrives or after a deletion, they are kept.
    if (m_CachedMesh != nullptr)
        ClearSubsetIndices();
    m_CachedMesh = mesh;
    TransformChanged();
    m_MeshUserNode.RemoveFromList();
    if (mesh != nullptr)
        mesh->AddObjectUser(m_MeshUserNode);
}

void MeshRenderer::UpdateLocalAABB()
{
    SetLocalAABB(m_CachedMesh != nullptr ? CalculateMeshRendererLocalAABB(*this, *m_CachedMesh)
                                         : AABB(Vector3f::zero, Vector3f::zero));
}

int MeshRenderer::GetStaticBatchIndex() const
{
    return m_CachedMesh != nullptr && IsPartOfStaticBatch() ? m_CachedMesh->GetInstanceID() : 0;
}

void MeshRenderer::RenderMultiple(const RenderMultipleMeshData& batch, const ChannelAssigns& channels)
{
    // The renderer's own properties block is reference counted: the device
    // may keep it rather than copy it.
    RenderMeshesBatched(batch, channels, true);
}

void MeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    if (const ShaderPropertySheet* properties = GetCustomProperties())
        GetGfxDevice().SetShaderPropertiesShared(*properties);
    DrawUtil::DrawMeshRaw(channels, *m_CachedMesh, subsetIndex, GetAdditionalVertexStreams());
}

uint32_t MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args)
{
    if (m_CachedMesh == nullptr)
        return kNoRenderNode;
    // The node's data takes references to the mesh's records below, so pending changes are built
    // first; otherwise the node would hold the records from before them.
    if ((m_CachedMesh->GetMeshFlags() & (kVertexDataDirty | kIndexDataDirty)) != 0)
        m_CachedMesh->CreateMesh();
    const uint32_t index = FlattenToRenderQueue(queue, *this, args);
    {
        RenderNode& node = queue.GetNode(index);
        node.rendererType = kRendererMesh;
        node.meshID = int32_t(m_CachedMesh->GetInternalMeshID());
        node.staticBatchMeshID = GetStaticBatchIndex();
    }
    MeshRenderNodeData* data = new (queue.AddCustomData(index, sizeof(MeshRenderNodeData))) MeshRenderNodeData();
    data->Init(*m_CachedMesh, GetAdditionalVertexStreams(), GetInstanceID(), nullptr);
    // Looked up again, so that nothing relies on the node staying in place while its custom data
    // is added.
    RenderNode& filled = queue.GetNode(index);
    filled.drawCallback = &DrawUtil::DrawMeshRawFromNodeQueue;
    filled.drawMultipleCallback = &RenderNodesBatched;
    filled.cleanupCallback = &DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    return index;
}

AABB CalculateMeshRendererLocalAABB(const Renderer& renderer, const Mesh& mesh)
{
    if (!renderer.IsPartOfStaticBatch())
        return mesh.GetLocalAABB();
    const int materials = renderer.GetMaterialCount();
    if (materials == 1)
        return mesh.GetBounds(uint32_t(renderer.GetSubsetIndex(0)));
    if (materials <= 0)
        return AABB(Vector3f::zero, Vector3f::zero);
    // The box starts inverted, so the first corner replaces both ends. Slots whose sub-meshes span
    // x 1-2, 2-3 and 1-2 give 1 to 3, thus centre 2 and extent 1; a repeated sub-mesh changes
    // nothing.
    MinMaxAABB box(Vector3f::infinity, -Vector3f::infinity);
    for (int i = 0; i < materials; ++i)
    {
        const AABB& subMesh = mesh.GetBounds(uint32_t(renderer.GetSubsetIndex(i)));
        box.Encapsulate(subMesh.GetMin());
        box.Encapsulate(subMesh.GetMax());
    }
    return AABB(box.GetCenter(), box.GetExtent());
}
