/*
 * Draws meshes and UI canvas batches through short-lived renderers allocated from two lazily
 * created pools. Initialize puts the matrix, bounds, material and layer in place, and drawing then
 * goes either directly through Render or, for meshes, through a node that AddAsRenderNode puts in
 * a queue. Each renderer holds a reference on a property sheet of its own, which several renderers
 * may share, so a sheet is made private before it is written. A mesh renderer is also linked into
 * its mesh's user list, through which it learns that the mesh is gone and stops drawing.
 */
#include "Runtime/GfxDevice/IntermediateRenderer.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshBatchRendering.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/Rendering/RenderNodeQueue.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>
#include <new>
#include <vector>

namespace
{
// Bubbles of the renderer pools.
const int kIntermediatePoolSize = 65536;

// Null until the first StaticInitialize and again after StaticDestroy, so a later operator new
// builds a fresh pool. Nothing here locks the two pointers.
MemoryPool* gMeshPool = nullptr;
MemoryPool* gCanvasPool = nullptr;

// The sheet starts with one reference, which belongs to the caller and is given back with Release.
ShaderPropertySheet* NewSheet()
{
    return QUELT_NEW(ShaderPropertySheet, kMemRenderer)(kMemRenderer);
}

// Hashes are stored when computed and no setter updates them, so equal
// hashes may be stale or collide: the contents decide.
bool SameContents(const ShaderPropertySheet& a, const ShaderPropertySheet& b)
{
    // Comparing sizes first settles most differences without allocating, and it lets memcmp read
    // the same length from both buffers.
    const size_t size = a.GetFlattenedSize();
    if (size != b.GetFlattenedSize())
        return false;
    std::vector<uint8_t> x(size), y(size);
    a.Flatten(x.data());
    b.Flatten(y.data());
    return std::memcmp(x.data(), y.data(), size) == 0;
}

void InstallMeshUserCalls()
{
    // Neither function captures anything; they only forward to the virtual methods, so the mesh
    // code needs no knowledge of the concrete renderer type.
    MeshIntermediateUserCalls calls;
    calls.assetDeleted = [](IntermediateRenderer& renderer) { renderer.OnAssetDeleted(); };
    calls.assetBoundsChanged = [](IntermediateRenderer& renderer) { renderer.OnAssetBoundsChanged(); };
    SetMeshIntermediateUserCalls(calls);
}
} // namespace

IntermediateRenderer::IntermediateRenderer() : BaseRenderer(kRendererIntermediate), m_Properties(NewSheet()) {}

IntermediateRenderer::~IntermediateRenderer()
{
    // Drops only this renderer's reference; a sheet shared with another renderer lives on.
    m_Properties->Release();
}

void IntermediateRenderer::Initialize(const Matrix4x4f& matrix, const AABB& localBounds, PPtr<Quelt::Material> material,
                                      int layer, int shadowCastingMode, bool receiveShadows)
{
    m_Material = material;
    // Keeps the shift in GetLayerMask within 32 bits: 31 gives 0x80000000, while 40 and -1 are
    // stored as 0 and give mask 1.
    m_Layer = layer >= 0 && layer <= 31 ? layer : 0;
    SetShadowCastingMode(shadowCastingMode);
    SetReceiveShadows(receiveShadows);
    SetWorldMatrixAndType(matrix, ClassifyMatrixScale(matrix, 1e-5f));
    m_LocalAABB = localBounds;
    // World bounds are computed at once from the local ones, which is why both dirty flags can be
    // cleared at the end.
    AABB world;
    TransformAABB(localBounds, matrix, world);
    SetWorldAABB(world);
    RendererBecameVisible();
    SetTransformDirty(false);
    SetBoundsDirty(false);
}

void IntermediateRenderer::CopyCustomPropertiesFrom(const ShaderPropertySheet& sheet)
{
    // The hash test is cheap and rules out most sheets; only equal hashes pay for flattening both.
    if (m_Properties->GetHash() == sheet.GetHash() && SameContents(*m_Properties, sheet))
    {
        SetCustomPropertiesPointer(m_Properties);
        return;
    }
    // Without this, CopyFrom would also change the values of every renderer sharing the sheet.
    UnshareProperties();
    m_Properties->CopyFrom(sheet);
    // Needed even after UnshareProperties, which redirects the drawn pointer only if it was the
    // own sheet; an external sheet may have been assigned before.
    SetCustomPropertiesPointer(m_Properties);
}

void IntermediateRenderer::AssignExternalCustomProperties(const ShaderPropertySheet* sheet)
{
    SetCustomPropertiesPointer(sheet);
}

ShaderPropertySheet& IntermediateRenderer::GetWritableSharedProperties()
{
    UnshareProperties();
    return *m_Properties;
}

void IntermediateRenderer::UnshareProperties()
{
    // A sole holder can write in place, so repeated calls allocate nothing.
    if (m_Properties->GetRefCount() == 1)
        return;
    // The copy is taken while this renderer still holds its reference to the source. With two
    // holders, the old sheet drops from 2 to 1 and the other renderer keeps its values.
    ShaderPropertySheet* copy = QUELT_NEW(ShaderPropertySheet, kMemRenderer)(kMemRenderer, *m_Properties);
    // Must be read before m_Properties changes, since it compares against the old pointer. An
    // external sheet stays the drawn one.
    const bool drawnWithOwn = GetCustomProperties() == m_Properties;
    m_Properties->Release();
    m_Properties = copy;
    if (drawnWithOwn)
        SetCustomPropertiesPointer(m_Properties);
}

void IntermediateRenderer::ShareOwnPropertiesWith(IntermediateRenderer& other)
{
    // Retaining before releasing matters when both renderers already hold the same sheet: the
    // count never touches zero in between.
    other.m_Properties->Retain();
    m_Properties->Release();
    m_Properties = other.m_Properties;
}

// ---- Mesh ----

MeshIntermediateRenderer::MeshIntermediateRenderer() : m_MeshNode(this) {}

MeshIntermediateRenderer::~MeshIntermediateRenderer()
{
    // The node is a member, so it has to leave the mesh's list before its memory goes back to the
    // pool.
    m_MeshNode.RemoveFromList();
}

void MeshIntermediateRenderer::Initialize(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds,
                                          PPtr<Quelt::Material> material, int layer, int shadowCastingMode,
                                          bool receiveShadows, int subMesh)
{
    // Leaving the old list first allows the same renderer to be initialized again with another
    // mesh.
    m_MeshNode.RemoveFromList();
    m_Mesh = mesh;
    m_SubMesh = subMesh;
    if (mesh != nullptr)
    {
        mesh->AddIntermediateUser(m_MeshNode);
        // With two sub-meshes, 1 is kept while 3 and -1 become 0. Without a mesh the index is
        // stored unchecked, but then nothing is drawn.
        if (subMesh < 0 || subMesh >= int(mesh->GetSubMeshCount()))
            m_SubMesh = 0;
    }
    IntermediateRenderer::Initialize(matrix, localBounds, material, layer, shadowCastingMode, receiveShadows);
}

void MeshIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    // The subset argument is ignored because a renderer stands for exactly one sub-mesh, the one
    // chosen in Initialize.
    RenderSubMesh(m_SubMesh, channels);
}

void MeshIntermediateRenderer::RenderSubMesh(int subMesh, const ChannelAssigns& channels)
{
    // OnAssetDeleted clears the pointer, so a renderer may outlive its mesh and simply draws
    // nothing.
    if (m_Mesh == nullptr)
        return;
    if (const ShaderPropertySheet* properties = GetCustomProperties())
        GetGfxDevice().SetShaderPropertiesCopied(*properties);
    DrawUtil::DrawMeshRaw(channels, *m_Mesh, subMesh);
}

uint32_t MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenArgs& args)
{
    // Returns before the queue is touched, so no empty node is left behind.
    if (m_Mesh == nullptr)
        return kNoRenderNode;
    m_Mesh->CreateMeshIfNeeded();
    const uint32_t index = FlattenToRenderQueue(queue, *this, args);
    // Batching treats the node as a mesh renderer's.
    queue.GetNode(index).rendererType = kRendererMesh;
    queue.GetNode(index).meshID = int32_t(m_Mesh->GetInternalMeshID());
    // Constructed in place in memory the queue hands out, so there is no matching delete here;
    // what Init acquires is given back through the cleanup callback set below.
    MeshRenderNodeData* data = new (queue.AddCustomData(index, sizeof(MeshRenderNodeData))) MeshRenderNodeData();
    data->Init(*m_Mesh, nullptr, m_Mesh->GetInstanceID(), nullptr);
    // The node is looked up again after AddCustomData instead of holding a reference across that
    // call.
    RenderNode& node = queue.GetNode(index);
    node.drawCallback = &DrawUtil::DrawMeshRawFromNodeQueue;
    node.drawMultipleCallback = &RenderNodesBatched;
    node.cleanupCallback = &DrawUtil::CleanupDrawMeshRawFromNodeQueue;
    return index;
}

void MeshIntermediateRenderer::RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels)
{
    RenderMeshesBatched(data, channels, false);
}

void MeshIntermediateRenderer::StaticInitialize()
{
    if (gMeshPool == nullptr)
        gMeshPool = QUELT_NEW(MemoryPool, kMemPoolAlloc)(true, "MeshIntermediateRenderer",
                                                         int(sizeof(MeshIntermediateRenderer)), kIntermediatePoolSize,
                                                         kMemPoolAlloc, 16);
    // Runs on every call, even when the pool already exists, so the mesh callbacks are set again
    // each time.
    InstallMeshUserCalls();
}

void MeshIntermediateRenderer::StaticDestroy()
{
    if (gMeshPool != nullptr)
        QUELT_DELETE(gMeshPool, kMemPoolAlloc);
    gMeshPool = nullptr;
}

// The size can be ignored: the class is final, so every request is for exactly the block size
// given to the pool.
void* MeshIntermediateRenderer::operator new(size_t)
{
    if (gMeshPool == nullptr)
        StaticInitialize();
    return gMeshPool->Allocate();
}

void MeshIntermediateRenderer::operator delete(void* p)
{
    // The pool must still exist here, so all renderers have to be destroyed before StaticDestroy.
    if (p != nullptr)
        gMeshPool->Deallocate(p);
}

// ---- Canvas batch ----

CanvasBatchIntermediateRenderer::CanvasBatchIntermediateRenderer() : m_SubBatches(kMemDynamicArray) {}

void CanvasBatchIntermediateRenderer::Initialize(GfxBuffer* vertexBuffer, VertexDeclaration* declaration,
                                                 uint32_t stride, GfxBuffer* indexBuffer, const Matrix4x4f& matrix,
                                                 uint16_t sortPriority, const AABB& bounds,
                                                 PPtr<Quelt::Material> material, int layer, int shadowCastingMode,
                                                 bool receiveShadows)
{
    m_VertexBuffer = vertexBuffer;
    m_Declaration = declaration;
    m_Stride = stride;
    m_IndexBuffer = indexBuffer;
    m_SortPriority = sortPriority;
    IntermediateRenderer::Initialize(matrix, bounds, material, layer, shadowCastingMode, receiveShadows);
}

void CanvasBatchIntermediateRenderer::AddSubBatch(const DrawBuffersRange& range, const ShaderPropertySheet* properties)
{
    // Only the pointer to the sheet is stored and no reference is taken, so the sheet must stay
    // alive until the last Render.
    m_SubBatches.push_back(SubBatch{range, properties});
}

void CanvasBatchIntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    // One vertex stream serves all sub-batches; they differ only in their range and properties.
    VertexStreamSource stream;
    stream.buffer = m_VertexBuffer;
    stream.stride = m_Stride;
    for (const SubBatch& batch : m_SubBatches)
    {
        // A sub-batch without a sheet sets nothing on the device before its draw.
        if (batch.properties != nullptr)
            device.SetShaderPropertiesShared(*batch.properties);
        // While a draw list is being recorded, each draw is announced just before it is issued.
        if (IsDrawListRecording())
            NoteDrawListDraw(nullptr);
        device.DrawBuffers(m_IndexBuffer, &stream, 1, &batch.range, 1, m_Declaration, channels);
    }
}

void CanvasBatchIntermediateRenderer::StaticInitialize()
{
    // Unlike the mesh version, this installs no mesh callbacks, as canvas batches are not linked
    // to a mesh.
    if (gCanvasPool == nullptr)
        gCanvasPool = QUELT_NEW(MemoryPool, kMemPoolAlloc)(true, "CanvasBatchIntermediateRenderer",
                                                           int(sizeof(CanvasBatchIntermediateRenderer)),
                                                           kIntermediatePoolSize, kMemPoolAlloc, 16);
}

void CanvasBatchIntermediateRenderer::StaticDestroy()
{
    if (gCanvasPool != nullptr)
        QUELT_DELETE(gCanvasPool, kMemPoolAlloc);
    gCanvasPool = nullptr;
}

void* CanvasBatchIntermediateRenderer::operator new(size_t)
{
    if (gCanvasPool == nullptr)
        StaticInitialize();
    return gCanvasPool->Allocate();
}

void CanvasBatchIntermediateRenderer::operator delete(void* p)
{
    // Deleting null is allowed and does not need the pool; any other pointer does.
    if (p != nullptr)
        gCanvasPool->Deallocate(p);
}

void NotifyIntermediateRendererUsers(MeshIntermediateUserList& users, int event)
{
    for (auto it = users.begin(); it != users.end();)
    {
        // The iterator moves on before the renderer is called, so a callback that unlinks its own
        // node does not break the walk.
        MeshIntermediateUserNode& node = *it;
        ++it;
        IntermediateRenderer* renderer = node.GetData();
        if (renderer == nullptr)
            continue;
        // Events other than 0 and 1 reach no renderer.
        if (event == 0)
            renderer->OnAssetDeleted();
        else if (event == 1)
            renderer->OnAssetBoundsChanged();
    }
}
