#pragma once
// One draw on the current device with the pass the caller has already set
// up: a mesh or one of its sub-meshes, a procedural draw without vertex
// buffers, and the callbacks through which render-node queues draw meshes.
// Each draws with the channel assignments the pass set-up returned and
// leaves every other device state to the caller unless it says otherwise.
// Main thread (or the thread that owns the device).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class ChannelAssigns;
class Mesh;
class RenderNodeQueue;
struct MeshBuffers;
struct Matrix4x4f;
struct Quaternionf;
struct Vector3f;
typedef uint32_t ComputeBufferID;

namespace DrawUtil
{
// One sub-mesh (clamped to the last) from prepared buffers.
void DrawMeshBuffersRaw(const MeshBuffers& buffers, const Mesh& mesh, const ChannelAssigns& channels, int subMesh);
// Nothing when the mesh has no index buffer.
void DrawMeshRaw(const ChannelAssigns& channels, Mesh& mesh, int subMesh, Mesh* second = nullptr);
// A text mesh (vertices in the default formats, one stream) as sub-mesh 0;
// devices that draw it from dynamic geometry get a copy.
void DrawTextMeshRaw(const ChannelAssigns& channels, Mesh& mesh, uint32_t channelMask);
// Under a world matrix, with the current camera's view; -1 draws every
// sub-mesh. The device's view and world matrices are restored.
void DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Matrix4x4f& matrix, int subMesh);
void DrawMesh(const ChannelAssigns& channels, Mesh& mesh, const Vector3f& position, const Quaternionf& rotation,
              int subMesh);
void DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount);
void DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argsBuffer, uint32_t argsOffset);

// The render and cleanup callbacks of mesh render nodes; the node's data is
// a MeshRenderNodeData.
void DrawMeshRawFromNodeQueue(const RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns& channels,
                              int subMesh);
void CleanupDrawMeshRawFromNodeQueue(RenderNodeQueue& queue, uint32_t nodeIndex);
} // namespace DrawUtil

// Whether a hull or domain program is bound: such a draw needs list
// topologies.
bool IsTessellationActive();
