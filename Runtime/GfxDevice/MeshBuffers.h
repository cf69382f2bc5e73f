#pragma once
// What a mesh hands a draw: its index buffer, its vertex streams (a second
// mesh's appended, for a renderer's additional streams) and the vertex
// declaration of its format for the channels the pass reads; and one
// sub-mesh's draw range. The mesh's render-node data keeps references to
// the records the buffers live in while a render-node queue holds it.
// Main thread, or a thread that holds the records.

#include "Runtime/GfxDevice/GfxBuffer.h"

#include <cstdint>

class Mesh;
class SharedMeshData;
class SharedMeshRenderingData;
class VertexDeclaration;
struct SubMesh;

// Four streams of the mesh and four of a second mesh.
const int kMaxMeshBufferStreams = 8;

struct MeshBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    int vertexStreamCount = 0;
    VertexStreamSource vertexStreams[kMaxMeshBufferStreams];
    VertexDeclaration* vertexDecl = nullptr;
};

// Uploads the mesh first when it has data not yet on the device. False, with
// an empty record, when there is nothing to draw (no vertex buffer or no
// vertices).
bool GetMeshBuffers(Mesh& mesh, MeshBuffers& out, uint32_t channelMask, Mesh* second = nullptr);
// The same from the records (already uploaded). A stream-0 buffer (a
// skinned mesh's own) takes the place of the mesh's stream 0, also where
// the mesh has none, with that stream's stride.
bool GetMeshBuffers(const SharedMeshData& sharedData, const SharedMeshRenderingData& renderingData,
                    const SharedMeshRenderingData* second, MeshBuffers& out, uint32_t channelMask,
                    GfxBuffer* stream0 = nullptr);

// The range of a stored sub-mesh: quads give their triangle list unless
// tessellating, strips give theirs when tessellating (when the list exists).
DrawBuffersRange GetSubMeshDrawBuffersRange(const SubMesh& subMesh, bool tessellating);
// The clamped sub-mesh of the mesh; an empty range without sub-meshes.
DrawBuffersRange GetSubMeshDrawBuffersRange(const Mesh& mesh, uint32_t subMesh, bool tessellating);

// A mesh's data in a render node: references to the records, dropped by
// Release; the instance ID handed on to the draw (the renderer's, or the
// mesh's for a one-frame mesh); the buffer drawn as stream 0 in place of the
// mesh's (a skinned mesh's own), or null.
struct MeshRenderNodeData
{
    SharedMeshData* sharedMeshData = nullptr;
    SharedMeshRenderingData* renderingData = nullptr;
    SharedMeshData* secondSharedMeshData = nullptr;
    SharedMeshRenderingData* secondRenderingData = nullptr;
    int32_t instanceID = 0;
    GfxBuffer* stream0Buffer = nullptr;

    // Takes one reference of each record (the second mesh's when given).
    void Init(Mesh& mesh, Mesh* second, int32_t instanceID = 0, GfxBuffer* stream0 = nullptr);
    void Release();
    // False when there is no vertex buffer or no vertex.
    bool GetMeshBuffers(MeshBuffers& out, uint32_t channelMask) const;
};
static_assert(sizeof(MeshRenderNodeData) == 48, "a node's mesh data is 48 bytes");
