#pragma once
// Drawing a group of objects that share one material pass with as few draw
// calls as it allows: runs of one static batch go out as one DrawBuffers of
// several ranges, runs of small meshes are merged on the CPU through the
// device's dynamic batching, and everything else is drawn one at a time.
// One form takes a renderer group (RenderMultiple), the other a range of a
// render-node queue (the batched draw callback of mesh nodes). Main thread.

#include <cstddef>
#include <cstdint>

class ChannelAssigns;
class Mesh;
class RenderNodeQueue;
struct RenderMultipleMeshData;
struct RenderNodeBatchEntry;

// Limits of batching.
const uint32_t kStaticBatchMaxIndices = 32000;
const uint32_t kDynamicBatchMaxMeshVertices = 300;
const uint32_t kDynamicBatchMaxMeshVertexChannels = 900;
const uint32_t kDynamicBatchMaxIndices = 32000;
const uint32_t kDynamicBatchMaxVertices = 65535;

// The pass's channels with the colour and texture-coordinate bits made
// contiguous from the lowest to the highest set, so that they form one block
// of bytes to copy.
uint32_t GetBatchingChannelMask(uint32_t sourceChannels);

// False without CPU indices or above 300 vertices; else whether vertices x
// channels of the mask stays within 900.
bool IsMeshSuitableSizeForDynamicBatching(const Mesh& mesh, uint32_t channelMask, uint32_t vertexCount);

// sharedProperties: the first renderer's custom properties go to the device
// shared rather than copied.
void RenderMeshesBatched(const RenderMultipleMeshData& data, const ChannelAssigns& channels, bool sharedProperties);
void RenderNodesBatched(const RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, size_t count,
                        const ChannelAssigns& channels, bool sharedProperties);
