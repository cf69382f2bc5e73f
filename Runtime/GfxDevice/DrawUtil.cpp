#include "Runtime/GfxDevice/DrawUtil.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodeQueue.h"

#include <algorithm>

bool IsTessellationActive()
{
    const GfxDevice& device = GetGfxDevice();
    return device.IsShaderActive(kGfxStageHull) || device.IsShaderActive(kGfxStageDomain);
}

namespace
{
void DrawRange(const MeshBuffers& buffers, const DrawBuffersRange& range, const ChannelAssigns& channels)
{
    if (range.vertexCount == 0)
        return;
    GetGfxDevice().DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1,
                               buffers.vertexDecl, channels);
}

void DrawMeshWithMatrix(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int transformType,
                        int subMesh)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    if (const Camera* camera = GetRenderManager().GetCurrentCamera())
        device.SetViewMatrix(camera->GetWorldToCameraMatrix());
    device.SetWorldMatrixAndType(matrix, transformType);

    const int first = subMesh < 0 ? 0 : subMesh;
    const int last = subMesh < 0 ? int(mesh.GetSubMeshCount()) - 1 : subMesh;
    for (int index = first; index <= last; ++index)
    {
        MeshBuffers buffers;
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
    const uint32_t index = mesh.GetSubMeshIndex(uint32_t(subMesh < 0 ? 0 : subMesh));
    DrawRange(buffers, GetSubMeshDrawBuffersRange(mesh, index, IsTessellationActive()), channels);
}

void DrawUtil::DrawMeshRaw(const ChannelAssigns& channels, Mesh& mesh, int subMesh, Mesh* second)
{
    MeshBuffers buffers;
    if (!GetMeshBuffers(mesh, buffers, channels.GetSourceMap(), second) || buffers.indexBuffer == nullptr)
        return;
    DrawMeshBuffersRaw(buffers, mesh, channels, subMesh);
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
    DrawMeshWithMatrix(channels, mesh, matrix, 0, subMesh);
}

void DrawUtil::DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (instanceCount > 1 && !GetGraphicsCaps().hasInstancing)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    device.DrawNullGeometry(topology, vertexCount, instanceCount);
    const int geometry = vertexCount * instanceCount;
    device.AddDrawCallStats(geometry, geometry, 1);
}

void DrawUtil::DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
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
    if (subMeshes.empty())
        return;
    const size_t index = std::min<size_t>(size_t(subMesh < 0 ? 0 : subMesh), subMeshes.size() - 1);
    const DrawBuffersRange range = GetSubMeshDrawBuffersRange(subMeshes[index], IsTessellationActive());

    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrixAndType(node.worldMatrix, node.transformType);
    if (node.customProperties != nullptr)
        device.SetShaderPropertiesShared(*node.customProperties);
    DrawRange(buffers, range, channels);
}

void DrawUtil::CleanupDrawMeshRawFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    if (MeshRenderNodeData* data = static_cast<MeshRenderNodeData*>(queue.GetCustomData(queue.GetNode(nodeIndex))))
        data->Release();
}
