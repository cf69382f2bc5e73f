/*
 * Gathers the buffers, vertex declaration and index range that a draw of a mesh needs. The
 * overload taking a Mesh uploads first and then reads the records; render-node data goes straight
 * to the records and so relies on an earlier upload. Streams are written in a fixed order, first
 * mesh, second mesh, then defaults, and the declaration numbers its streams to match. The results
 * are raw pointers, so the records must outlive their use.
 */
#include "Runtime/GfxDevice/MeshBuffers.h"

#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
// Appends behind what out already holds, which is how a second mesh's streams land after the
// first's. Streams beyond the capacity are dropped silently.
void AppendStreams(const SharedMeshRenderingData& data, MeshBuffers& out)
{
    for (const SharedMeshRenderingData::Stream& stream : data.streams)
    {
        if (stream.buffer == nullptr || out.vertexStreamCount >= kMaxMeshBufferStreams)
            continue;
        out.vertexStreams[out.vertexStreamCount].buffer = stream.buffer;
        out.vertexStreams[out.vertexStreamCount].stride = stream.stride;
        ++out.vertexStreamCount;
    }
}

} // namespace

bool GetMeshBuffers(const SharedMeshData& sharedData, const SharedMeshRenderingData& data,
                    const SharedMeshRenderingData* second, MeshBuffers& out, uint32_t channelMask, GfxBuffer* stream0)
{
    out = MeshBuffers();
    // The format is null before an upload and again after ReleaseBuffers, so this also catches a
    // mesh that is not on the device.
    if (data.vertexFormat == nullptr || sharedData.m_VertexData.GetVertexCount() == 0)
        return false;
    AppendStreams(data, out);
    if (stream0 != nullptr)
    {
        if (data.streams[0].buffer == nullptr)
        {
            // The mesh's other streams move up behind it.
            const int moved =
                out.vertexStreamCount < kMaxMeshBufferStreams ? out.vertexStreamCount : kMaxMeshBufferStreams - 1;
            // Copies from the back so that no stream is overwritten before it has moved. Three
            // streams move to slots 1 to 3 and the count becomes 4; with a full array the last one
            // falls out.
            for (int i = moved; i > 0; --i)
                out.vertexStreams[i] = out.vertexStreams[i - 1];
            out.vertexStreamCount = moved + 1;
        }
        out.vertexStreams[0].buffer = stream0;
        out.vertexStreams[0].stride = data.streams[0].stride;
    }
    // A replacement stream 0 is enough to get past this check, even when the mesh has no vertex
    // buffer of its own.
    if (out.vertexStreamCount == 0)
        return false;
    const MeshVertexFormat* secondFormat = nullptr;
    uint32_t available = data.vertexFormat->GetChannelMask();
    if (second != nullptr && second->vertexFormat != nullptr)
    {
        AppendStreams(*second, out);
        secondFormat = second->vertexFormat;
        // A channel found in either mesh counts as available, so it needs no default stream.
        available |= secondFormat->GetChannelMask();
    }
    // The declaration reads channels the mesh lacks from the default streams
    // after the mesh's own; a device that fetches every declared stream
    // needs them bound.
    AddDefaultVertexStreams(GetGfxDevice(), out, sharedData.m_VertexData.GetVertexCount(), channelMask, available);
    out.indexBuffer = data.indexBuffer;
    out.vertexDecl = data.vertexFormat->GetVertexDeclaration(channelMask, secondFormat);
    return true;
}

bool GetMeshBuffers(Mesh& mesh, MeshBuffers& out, uint32_t channelMask, Mesh* second)
{
    // Both uploads must come before the records are read, because they fill in the buffers and the
    // format.
    mesh.CreateMeshIfNeeded();
    if (second != nullptr)
        second->CreateMeshIfNeeded();
    return GetMeshBuffers(mesh.GetSharedMeshData(), mesh.GetSharedMeshRenderingData(),
                          second != nullptr ? &second->GetSharedMeshRenderingData() : nullptr, out, channelMask);
}

DrawBuffersRange GetSubMeshDrawBuffersRange(const SubMesh& subMesh, bool tessellating)
{
    DrawBuffersRange range;
    range.topology = GfxPrimitiveType(subMesh.topology);
    range.firstIndexByte = subMesh.firstByte;
    range.indexCount = subMesh.indexCount;
    range.baseVertex = subMesh.baseVertex;
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    // A tessellating draw needs list topologies; quads are listed for any
    // device without them.
    const bool useTriangleList =
        tessellating ? subMesh.topology == kPrimitiveTriangleStrip : subMesh.topology == kPrimitiveQuads;
    // Without a stored triangle list the original topology is kept. Two quads, for example, are 8
    // indices as stored and 12 as a list; the vertex range stays the same because both address the
    // same vertices.
    if (useTriangleList && subMesh.triangleIndexCount != 0)
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = subMesh.triangleFirstByte;
        range.indexCount = subMesh.triangleIndexCount;
    }
    return range;
}

DrawBuffersRange GetSubMeshDrawBuffersRange(const Mesh& mesh, uint32_t subMesh, bool tessellating)
{
    if (mesh.GetSubMeshCount() == 0)
        return DrawBuffersRange();
    return GetSubMeshDrawBuffersRange(mesh.GetSubMesh(subMesh), tessellating);
}

// Expects an empty record: pointers already held would be overwritten without a release, and the
// second mesh's fields are left untouched when there is none. The stream-0 buffer gets no
// reference, so its owner must keep it alive until the draw.
void MeshRenderNodeData::Init(Mesh& mesh, Mesh* second, int32_t id, GfxBuffer* stream0)
{
    instanceID = id;
    stream0Buffer = stream0;
    sharedMeshData = mesh.AcquireSharedMeshData();
    renderingData = mesh.AcquireSharedMeshRenderingData();
    if (second != nullptr)
    {
        secondSharedMeshData = second->AcquireSharedMeshData();
        secondRenderingData = second->AcquireSharedMeshRenderingData();
    }
}

void MeshRenderNodeData::Release()
{
    if (sharedMeshData != nullptr)
        sharedMeshData->Release();
    if (renderingData != nullptr)
        renderingData->Release();
    if (secondSharedMeshData != nullptr)
        secondSharedMeshData->Release();
    if (secondRenderingData != nullptr)
        secondRenderingData->Release();
    // Nulling the pointers makes a repeated Release harmless and lets GetMeshBuffers return false
    // from here on.
    sharedMeshData = secondSharedMeshData = nullptr;
    renderingData = secondRenderingData = nullptr;
}

bool MeshRenderNodeData::GetMeshBuffers(MeshBuffers& out, uint32_t channelMask) const
{
    if (sharedMeshData == nullptr || renderingData == nullptr)
    {
        out = MeshBuffers();
        return false;
    }
    // The leading :: is needed because the member function hides the free functions of the same
    // name.
    return ::GetMeshBuffers(*sharedMeshData, *renderingData, secondRenderingData, out, channelMask, stream0Buffer);
}
