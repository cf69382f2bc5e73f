/*
 * Meshes, text meshes and procedural geometry are turned into draw calls on the current device,
 * each noted in the draw list when that is recording. Indexed mesh draws meet in DrawRange, while
 * procedural and dynamic-buffer draws call the device or its buffer themselves. The shader pass
 * must be set before a mesh draw, because the range drawn depends on whether tessellation stages
 * are active. The raw functions use the world matrix already on the device, the DrawMesh overloads
 * set one and put the old one back, and the node-queue draw sets its node's and leaves it there.
 */
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodeQueue.h"

#include <algorithm>
#include <cstring>

bool IsTessellationActive()
{
    const GfxDevice& device = GetGfxDevice();
    // Either stage is enough. The answer follows the shaders active at this moment, so it must be
    // asked again after a pass change.
    return device.IsShaderActive(kGfxStageHull) || device.IsShaderActive(kGfxStageDomain);
}

namespace
{
void DrawRange(const MeshBuffers& buffers, const DrawBuffersRange& range, const ChannelAssigns& channels,
               const char* meshName)
{
    // Empty ranges leave before the recorder is told, so the list has no line for a draw the
    // device never received.
    if (range.vertexCount == 0)
        return;
    if (IsDrawListRecording())
        NoteDrawListDraw(meshName);
    GetGfxDevice().DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1,
                               buffers.vertexDecl, channels);
}

void DrawMeshWithMatrix(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int transformType,
                        int subMesh)
{
    GfxDevice& device = GetGfxDevice();
    // The device's matrices are saved because the draw replaces them. The view is replaced only
    // when there is a current camera; otherwise the one already set is used.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    if (const Camera* camera = GetRenderManager().GetCurrentCamera())
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    device.SetWorldMatrixAndType(matrix, transformType);

    const int first = subMesh < 0 ? 0 : subMesh;
    // A negative sub-mesh means all of them here. A mesh with none gives last = -1, so the loop
    // does not run.
    const int last = subMesh < 0 ? int(mesh.GetSubMeshCount()) - 1 : subMesh;
    for (int index = first; index <= last; ++index)
    {
        MeshBuffers buffers;
        // A mesh without usable buffers is skipped inside the loop rather than by returning, so
        // the matrices below are still restored.
        if (GetMeshBuffers(mesh, buffers, channels.GetSourceMap()) && buffers.indexBuffer != nullptr)
            DrawUtil::DrawMeshBuffersRaw(buffers, mesh, channels, index);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
} // namespace

void DrawUtil::DrawMeshBuffersRaw(const MeshBuffers& buffers, const Mesh& mesh, const ChannelAssigns& channels,
                                  int subMesh)
{
    // A negative sub-mesh means the first one here, unlike in DrawMeshWithMatrix, which loops over
    // all of them and passes each index. The buffers must have been fetched from this same mesh,
    // since the range is taken from its sub-meshes.
    const uint32_t index = mesh.GetSubMeshIndex(uint32_t(subMesh < 0 ? 0 : subMesh));
    DrawRange(buffers, GetSubMeshDrawBuffersRange(mesh, index, IsTessellationActive()), channels, mesh.GetName());
}

void DrawUtil::DrawMeshRaw(const ChannelAssigns& channels, Mesh& mesh, int subMesh, Mesh* second)
{
    MeshBuffers buffers;
    // `second` only takes part in fetching the buffers; the range and the recorded name come from
    // `mesh`.
    if (!GetMeshBuffers(mesh, buffers, channels.GetSourceMap(), second) || buffers.indexBuffer == nullptr)
        return;
    DrawMeshBuffersRaw(buffers, mesh, channels, subMesh);
}

namespace
{
// The text mesh's vertices are in the default formats in one stream; a mesh
// whose data is shorter than that layout claims is drawn not at all rather
// than read past its end.
void DrawTextMeshThroughDynamicBuffer(const ChannelAssigns& channels, const Mesh& mesh, uint32_t channelMask)
{
    const uint32_t stride = CalculateVertexSize(channelMask, kDefaultVertexChannelsLayout);
    const uint32_t vertexCount = mesh.GetVertexCount();
    // Indices are 16-bit, so the byte count is halved.
    const uint32_t indexCount = uint32_t(mesh.GetIndexBuffer().size() / sizeof(uint16_t));
    if (stride == 0 || vertexCount == 0 || indexCount == 0 || !mesh.HasVertexData())
        return;
    // The product is taken in 64 bits: 24 bytes for 200,000,000 vertices is 4,800,000,000, which
    // would wrap to 505,032,704 in 32 bits and could pass the size test below.
    const uint64_t vertexBytes = uint64_t(stride) * vertexCount;
    if (vertexBytes > mesh.GetVertexDataSize())
    {
        ErrorString("Text mesh vertex data is smaller than its channels need; it is not drawn");
        return;
    }
    DynamicGeometryBuffer* buffer = GetGfxDevice().GetDynamicGeometryBuffer();
    DynamicGeometryChunkHandle chunk;
    // The order is fixed: get a chunk, fill it, release it with the counts written, then draw it.
    // Without a buffer or a chunk the text is skipped without a message.
    if (buffer == nullptr || !buffer->GetChunk(stride, vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    std::memcpy(chunk.vertexData, mesh.GetVertexDataPointer(), size_t(vertexBytes));
    std::memcpy(chunk.indexData, mesh.GetIndexBuffer().data(), indexCount * sizeof(uint16_t));
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultMeshVertexFormat(channelMask);
    buffer->DrawChunk(chunk, channels, format->GetChannelMask(), format->GetVertexDeclaration(channelMask));
}
} // namespace

void DrawUtil::DrawTextMeshRaw(const ChannelAssigns& channels, Mesh& mesh, uint32_t channelMask)
{
    const GfxDeviceRenderer renderer = GetGfxDevice().GetRenderer();
    // These two renderers copy the text into the dynamic buffer for each draw. The others draw
    // sub-mesh 0 from the mesh's own buffers and do not use `channelMask`.
    if (renderer == kGfxRendererOpenGL || renderer == kGfxRendererD3D12)
        DrawTextMeshThroughDynamicBuffer(channels, mesh, channelMask);
    else
        DrawMeshRaw(channels, mesh, 0);
}

void DrawUtil::DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh)
{
    DrawMeshWithMatrix(channels, mesh, matrix, 1, subMesh);
}

void DrawUtil::DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Vector3f& position,
                        const Quaternionf& rotation, int subMesh)
{
    Matrix4x4f matrix;
    matrix.SetTR(position, rotation);
    // The matrix is built from a position and a rotation alone, and goes in with transform type 0
    // where the overload taking any matrix passes 1.
    DrawMeshWithMatrix(channels, mesh, matrix, 0, subMesh);
}

void DrawUtil::DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // A single instance needs no instancing support, so only counts above 1 are refused.
    if (instanceCount > 1 && !GetGraphicsCaps().hasInstancing)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (IsDrawListRecording())
        NoteDrawListDraw(nullptr);
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    // Each instance counts in full: 6 vertices in 10 instances add 60 to the statistics, as one
    // draw call.
    const int geometry = vertexCount * instanceCount;
    device.AddDrawCallStats(geometry, geometry, 1);
}

void DrawUtil::DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The instance count lies in the argument buffer and is not known here, so instancing is
    // required whatever it turns out to be. For the same reason the statistics below get 1 for
    // each figure.
    if (!caps.hasInstancing || !caps.hasIndirectDraw)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (argsBuffer == 0)
    {
        ErrorString("Graphics.DrawProcedural with invalid buffer");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (IsDrawListRecording())
        NoteDrawListDraw(nullptr);
    device.DrawNullGeometryIndirect(topology, argsBuffer, argsOffset);
    device.AddDrawCallStats(1, 1, 1);
}

void DrawUtil::DrawMeshRawFromNodeQueue(const RenderNodeQueue& queue, uint32_t nodeIndex,
                                        const ChannelAssigns& channels, int subMesh)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const MeshRenderNodeData* data = static_cast<const MeshRenderNodeData*>(queue.GetCustomData(node));
    MeshBuffers buffers;
    if (data == nullptr || !data->GetMeshBuffers(buffers, channels.GetSourceMap()))
        return;
    const dynamic_array<SubMesh>& subMeshes = data->sharedMeshData->m_SubMeshes;
    // This must come before the clamp, because size() - 1 on an empty array would wrap to the
    // largest value.
    if (subMeshes.empty())
        return;
    // Out-of-range requests are clamped, not refused: with 3 sub-meshes, 5 draws index 2 and a
    // negative value draws index 0.
    const size_t index = std::min<size_t>(size_t(subMesh < 0 ? 0 : subMesh), subMeshes.size() - 1);
    const DrawBuffersRange range = GetSubMeshDrawBuffersRange(subMeshes[index], IsTessellationActive());

    GfxDevice& device = GetGfxDevice();
    // The device is changed only after every early return, so a skipped node leaves its state
    // alone. The node's own properties are set before the draw that uses them.
    device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    if (node.customProperties != nullptr)
        device.SetShaderPropertiesShared(*node.customProperties);
    // No name is passed, so draws from the queue are recorded with mesh "none".
    DrawRange(buffers, range, channels, nullptr);
}

void DrawUtil::CleanupDrawMeshRawFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    // Drawing a node never releases its data, so this belongs after the node's last draw. The
    // queue keeps its pointer to the data, and a node without data is passed over.
    if (MeshRenderNodeData* data = static_cast<MeshRenderNodeData*>(queue.GetCustomData(queue.GetNode(nodeIndex))))
        data->Release();
}
