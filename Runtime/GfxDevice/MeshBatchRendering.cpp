/*
 * Turns a group of renderers or queue nodes into a list of items, then walks the list in order and
 * cuts it into runs. At each position a static batch is tried first, then a CPU merge of small
 * meshes, and what fits neither goes to the single-draw function of the calling form. Only
 * neighbours are joined, so the order of the group decides how long the runs get. The first
 * entry's custom properties are set before the walk and serve the whole group.
 */
#include "Runtime/GfxDevice/MeshBatchRendering.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/GfxDevice/PrimitiveCount.h"
#include "Runtime/GfxDevice/VertexWriters.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Transform/TransformType.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/RenderNodeQueue.h"

#include <algorithm>
#include <bit>

namespace
{
// Bits 2 to 6, the channels that GetBatchingChannelMask makes contiguous.
const uint32_t kColorAndTexCoordBits = 0x7C;

// One object of the group as batching sees it, from a renderer or a node.
struct BatchItem
{
    // Points into the caller's entry or node, which must outlive the item.
    const Matrix4x4f* matrix = nullptr;
    int transformType = 0;
    int rendererType = 0;
    // 0 means not part of a static batch; only such objects may be merged on the CPU.
    int staticBatchIndex = 0;
    // Null: the object has no mesh and is skipped.
    const SharedMeshData* shared = nullptr;
    // Set whenever shared is, so the walk checks shared alone before it uses both.
    const SharedMeshRenderingData* rendering = nullptr;
    const SharedMeshRenderingData* secondRendering = nullptr;
    // A mesh renderer with a second vertex source is kept out of dynamic merging, which reads the
    // vertices of the first mesh only.
    bool hasSecond = false;
    // Clamped to the mesh's sub-meshes.
    uint32_t subMesh = 0;
    // The renderer form's mesh objects.
    Mesh* mesh = nullptr;
    Mesh* secondMesh = nullptr;
    // The node form's node.
    uint32_t nodeIndex = 0;

    // Needs a mesh with at least one sub-mesh; the walk checks both before it calls this.
    const SubMesh& GetSubMesh() const { return shared->m_SubMeshes[subMesh]; }
    uint32_t GetChannels() const { return shared->m_VertexData.GetChannelMask(); }
};

bool SuitableSize(const SharedMeshData& shared, uint32_t channelMask, uint32_t vertexCount)
{
    if (shared.m_IndexBuffer.empty() || vertexCount > kDynamicBatchMaxMeshVertices)
        return false;
    // Channels are counted, not bytes: 300 vertices with 3 channels make 900 and pass, while with
    // 4 channels 225 vertices is the most that passes.
    return vertexCount * uint32_t(std::popcount(channelMask)) <= kDynamicBatchMaxMeshVertexChannels;
}

// The renderer form: each entry's mesh by its renderer's kind.
void SetItemFromRenderer(const RenderMultipleMeshEntry& entry, BatchItem& item)
{
    item.matrix = &entry.worldMatrix;
    item.transformType = entry.transformType;
    BaseRenderer* renderer = entry.renderer;
    // An early return here or below leaves shared null, which makes the walk skip the object.
    if (renderer == nullptr)
        return;
    item.rendererType = renderer->GetRendererType();
    if (item.rendererType == kRendererMesh)
    {
        item.mesh = renderer->GetMesh();
        item.secondMesh = renderer->GetAdditionalVertexStreams();
        item.staticBatchIndex = renderer->GetStaticBatchIndex();
    }
    else if (item.rendererType >= kRendererIntermediate)
        item.mesh = renderer->GetMesh();
    if (item.mesh == nullptr)
        return;
    // Runs before the references to the mesh's shared and rendering data are taken below.
    item.mesh->CreateMeshIfNeeded();
    if (item.secondMesh != nullptr)
    {
        item.secondMesh->CreateMeshIfNeeded();
        item.secondRendering = &item.secondMesh->GetSharedMeshRenderingData();
        item.hasSecond = true;
    }
    item.shared = &item.mesh->GetSharedMeshData();
    item.rendering = &item.mesh->GetSharedMeshRenderingData();
}

void SetItemFromNode(const RenderNodeQueue& queue, const RenderNodeBatchEntry& entry, BatchItem& item)
{
    const RenderNode& node = queue.GetNode(entry.nodeIndex);
    item.nodeIndex = entry.nodeIndex;
    item.matrix = &node.worldMatrix;
    item.transformType = node.transformType;
    item.rendererType = node.rendererType;
    item.staticBatchIndex = node.staticBatchMeshID;
    const MeshRenderNodeData* data = static_cast<const MeshRenderNodeData*>(queue.GetCustomData(node));
    if (data == nullptr || data->sharedMeshData == nullptr || data->renderingData == nullptr)
        return;
    if (item.rendererType != kRendererMesh && item.rendererType < kRendererIntermediate)
        return;
    // The mesh field stays null in this form: its single draws go through the node's callback,
    // which finds the node by nodeIndex.
    item.shared = data->sharedMeshData;
    item.rendering = data->renderingData;
    item.secondRendering = data->secondRenderingData;
    item.hasSecond = data->secondSharedMeshData != nullptr;
}

// The walk over one group, shared by both forms; the form supplies the
// single draws.
class BatchWalk
{
public:
    // Keeps references to items and channels, so both must outlive the walk. The source map is
    // what the pass reads; the batch mask is the same map with the gaps between colour and texture
    // coordinates filled, and decides what gets copied.
    BatchWalk(const dynamic_array<BatchItem>& items, const ChannelAssigns& channels, bool allowDynamic, bool stats)
        : m_Items(items), m_Channels(channels), m_Source(channels.GetSourceMap()),
          m_BatchMask(GetBatchingChannelMask(channels.GetSourceMap())), m_AllowDynamic(allowDynamic), m_Stats(stats),
          m_Tessellating(IsTessellationActive())
    {
    }

    // Calls drawSingle(item) for what is drawn one at a time.
    template <class SingleDraw> void Run(SingleDraw drawSingle)
    {
        const size_t count = m_Items.size();
        // Objects before p are dealt with. Every path below moves p forward by at least one, so
        // the loop ends.
        size_t p = 0;
        while (p < count)
        {
            const BatchItem& item = m_Items[p];
            MeshBuffers buffers;
            // Objects without a mesh, sub-meshes or usable buffers are dropped here, without a
            // single draw.
            if (item.shared == nullptr || item.shared->m_SubMeshes.empty() ||
                !GetMeshBuffers(*item.shared, *item.rendering, nullptr, buffers, m_Source))
            {
                ++p;
                continue;
            }
            const SubMesh& sub = item.GetSubMesh();
            const bool strip = sub.topology == kPrimitiveTriangleStrip;
            const uint32_t indexCount = sub.indexCount + (strip ? 1 : 0);

            size_t end = p + 1;
            // A static batch object with an index buffer is drawn by DrawStaticRun even when its
            // run has just one member, so it doesn't reach drawSingle.
            if (item.staticBatchIndex != 0 && buffers.indexBuffer != nullptr)
            {
                end = ExtendStaticRun(p, buffers);
                DrawStaticRun(p, end, buffers);
                p = end;
                continue;
            }
            // These tests admit the first mesh of a merged run; ExtendDynamicRun tests the
            // followers. Negative scale is refused because it flips the winding of triangles, and
            // one draw has one winding. Line strips are refused because joining two would draw a
            // line from one object to the next.
            if (item.staticBatchIndex == 0 && buffers.indexBuffer != nullptr && m_AllowDynamic && !item.hasSecond &&
                SuitableSize(*item.shared, m_BatchMask, sub.vertexCount) &&
                (item.transformType & kTransformTypeNegativeScaleBit) == 0 && indexCount < kDynamicBatchMaxIndices &&
                sub.topology != kPrimitiveLineStrip)
            {
                uint32_t vertices = 0, indices = 0;
                end = ExtendDynamicRun(p, vertices, indices);
                // The totals cover the whole run, so a zero means that nothing in it can be drawn
                // and all of it is passed over.
                if (vertices == 0 || indices == 0)
                {
                    p = end;
                    continue;
                }
                if (DrawDynamicRun(p, end, vertices, indices))
                {
                    p = end;
                    continue;
                }
            }
            // Reached with just one object in the range: either no run was tried, or
            // DrawDynamicRun refused a run of one.
            for (size_t i = p; i < end; ++i)
                if (m_Items[i].shared != nullptr)
                    drawSingle(m_Items[i]);
            p = end;
        }
    }

private:
    // Returns the index after the last object that can share the first one's draw. Since the draw
    // binds only the first object's buffers, followers need the same index buffer, batch, topology
    // and source channels.
    size_t ExtendStaticRun(size_t p, const MeshBuffers& buffers) const
    {
        const BatchItem& first = m_Items[p];
        const uint32_t topology = first.GetSubMesh().topology;
        const uint32_t strip = topology == kPrimitiveTriangleStrip ? 3 : 0;
        const uint32_t channels = m_Source & first.GetChannels();
        // The first object is taken whatever its size, so one with 40000 indices still goes out as
        // a run of its own.
        uint32_t total = first.GetSubMesh().indexCount + strip;
        size_t q = p + 1;
        for (; q < m_Items.size(); ++q)
        {
            const BatchItem& item = m_Items[q];
            if (item.rendererType != kRendererMesh || item.staticBatchIndex != first.staticBatchIndex ||
                item.shared == nullptr || item.shared->m_SubMeshes.empty() || item.GetSubMesh().topology != topology ||
                item.rendering->indexBuffer != buffers.indexBuffer || (m_Source & item.GetChannels()) != channels)
                break;
            total += item.GetSubMesh().indexCount + strip;
            // The object that breaks the limit stays out and opens the next run: 20000 indices
            // followed by 15000 make 35000, above 32000, so the run ends before the second.
            if (total > kStaticBatchMaxIndices)
                break;
        }
        return q;
    }

    void DrawStaticRun(size_t p, size_t end, const MeshBuffers& buffers) const
    {
        const BatchItem& first = m_Items[p];
        GfxDevice& device = GetGfxDevice();
        // One matrix covers all ranges, so the vertices of a static batch must already lie in a
        // common space. The transforms of the other objects are not used.
        device.SetWorldMatrixAndType(*first.matrix, 0);
        const size_t count = end - p;
        // Small runs keep their ranges on the stack.
        const size_t kStackRanges = 2000 / sizeof(DrawBuffersRange);
        DrawBuffersRange stackRanges[kStackRanges];
        dynamic_array<DrawBuffersRange> heapRanges(kMemTempAlloc);
        DrawBuffersRange* ranges = stackRanges;
        // Uses the heap from 2000 bytes on, so that a run on the stack fits its array. If a range
        // took 20 bytes, the array would hold 100, 99 would stay on the stack and 100 would go to
        // the heap.
        if (count * sizeof(DrawBuffersRange) >= 2000)
        {
            heapRanges.resize_uninitialized(count);
            ranges = heapRanges.data();
        }
        const dynamic_array<SubMesh>& subMeshes = first.shared->m_SubMeshes;
        int primitives = 0, vertices = 0;
        for (size_t i = 0; i < count; ++i)
        {
            // Each index was clamped to its own object's mesh, but the ranges come from the first
            // object's sub-meshes, so it is clamped again to that list.
            const size_t index = std::min<size_t>(m_Items[p + i].subMesh, subMeshes.size() - 1);
            ranges[i] = GetSubMeshDrawBuffersRange(subMeshes[index], m_Tessellating);
            primitives += int(PrimitiveCountFromIndices(ranges[i].topology, ranges[i].indexCount, kQuadAsOnePrimitive));
            vertices += int(ranges[i].vertexCount);
        }
        // The node form has no mesh object and passes a null name.
        if (IsDrawListRecording())
            NoteDrawListDraw(first.mesh != nullptr ? first.mesh->GetName() : nullptr);
        device.DrawBuffers(buffers.indexBuffer, buffers.vertexStreams, buffers.vertexStreamCount, ranges, int(count),
                           buffers.vertexDecl, m_Channels);
        // Only the renderer form asks for these counts; the node form builds its walk with stats
        // off.
        if (m_Stats)
            device.AddDrawCallStats(primitives, vertices, int(count));
    }

    // Colour and texture coordinates are copied as one block of bytes with no conversion, so two
    // meshes can share a batch only if these channels agree in format and dimension. Channels
    // outside the batch mask are not copied and may differ.
    bool SameBatchFormats(const BatchItem& a, const BatchItem& b) const
    {
        for (int c = kShaderChannelColor; c <= kShaderChannelTexCoord3; ++c)
        {
            if ((m_BatchMask & (1u << c)) == 0)
                continue;
            const ChannelInfo& x = a.shared->m_VertexData.GetChannel(c);
            const ChannelInfo& y = b.shared->m_VertexData.GetChannel(c);
            if (x.format != y.format || x.dimension != y.dimension)
                return false;
        }
        return true;
    }

    // Returns the end of the run and leaves its totals in vertices and indices, which later size
    // the device's batch. The first mesh is counted without tests, since Run has made them.
    size_t ExtendDynamicRun(size_t p, uint32_t& vertices, uint32_t& indices) const
    {
        const BatchItem& first = m_Items[p];
        const uint32_t topology = first.GetSubMesh().topology;
        // Three more indices are counted for each mesh when the run is made of triangle strips.
        const uint32_t strip = topology == kPrimitiveTriangleStrip ? 3 : 0;
        const uint32_t channels = m_Source & first.GetChannels();
        vertices = first.GetSubMesh().vertexCount;
        indices = first.GetSubMesh().indexCount + strip;
        size_t q = p + 1;
        for (; q < m_Items.size(); ++q)
        {
            const BatchItem& item = m_Items[q];
            if ((item.transformType & kTransformTypeNegativeScaleBit) != 0 || item.shared == nullptr ||
                item.shared->m_SubMeshes.empty())
                break;
            // A mesh renderer joins only without a static batch and a second vertex source;
            // intermediate renderers are not asked.
            const bool meshRenderer =
                item.rendererType == kRendererMesh && item.staticBatchIndex == 0 && !item.hasSecond;
            if (!meshRenderer && item.rendererType < kRendererIntermediate)
                break;
            const SubMesh& sub = item.GetSubMesh();
            if (sub.topology != topology || !SuitableSize(*item.shared, m_BatchMask, sub.vertexCount))
                break;
            // Tested before adding, so the totals never pass the limits through a follower. With
            // meshes of 300 vertices, 218 make 65400 and the next would make 65700, above 65535,
            // so it starts a new run if the indices haven't ended this one earlier.
            if (vertices + sub.vertexCount > kDynamicBatchMaxVertices ||
                indices + sub.indexCount + strip > kDynamicBatchMaxIndices)
                break;
            MeshBuffers buffers;
            // The buffers themselves are not used; the call tells whether the mesh could be drawn
            // at all. A mesh that fails ends the run, and Run then drops it as the next start.
            if (!GetMeshBuffers(*item.shared, *item.rendering, nullptr, buffers, m_Source) ||
                !SameBatchFormats(first, item) || (m_Source & item.GetChannels()) != channels)
                break;
            vertices += sub.vertexCount;
            indices += sub.indexCount + strip;
        }
        return q;
    }

    bool DrawDynamicRun(size_t p, size_t end, uint32_t totalVertices, uint32_t totalIndices) const
    {
        // Merging a single mesh saves no draw call. False sends it back to Run, which draws it
        // singly.
        if (end - p < 2)
            return false;
        const BatchItem& first = m_Items[p];
        // The first mesh speaks for the run, because ExtendDynamicRun let in only meshes with the
        // same source channels and matching colour and texture-coordinate formats.
        const uint32_t meshChannels = first.GetChannels();
        const uint32_t channels = m_BatchMask & meshChannels;
        // Channels reported here are added to the vertex layout in the default format, and each
        // one of the four below gets a flag that tells the device to fill it.
        const uint32_t defaults = GetGraphicsCaps().GetDefaultStreamChannels(m_Source, meshChannels);
        uint32_t fill = 0;
        if (defaults & (1u << kShaderChannelNormal))
            fill |= kTransformFillNormal;
        if (defaults & (1u << kShaderChannelColor))
            fill |= kTransformFillColor;
        if (defaults & (1u << kShaderChannelTexCoord0))
            fill |= kTransformFillTexCoord;
        if (defaults & (1u << kShaderChannelTangent))
            fill |= kTransformFillTangent;
        const bool readsNormals = (m_Source & (1u << kShaderChannelNormal)) != 0;

        GfxDevice& device = GetGfxDevice();
        // The batch is begun at the first mesh that has something to draw, so a run with no such
        // mesh neither begins nor ends one.
        bool begun = false;
        for (size_t i = p; i < end; ++i)
        {
            const BatchItem& item = m_Items[i];
            const SubMesh& sub = item.GetSubMesh();
            const uint16_t* indices = GetSubMeshIndexData(item.shared->m_IndexBuffer, sub);
            if (indices == nullptr || sub.indexCount == 0 || sub.vertexCount == 0)
                continue;
            if (!begun)
            {
                ChannelInfo layout[kShaderChannelCount];
                const uint32_t stride =
                    LayoutChannelsInOneStreamWithDefaults(channels, item.shared->m_VertexData.GetChannelsLayout(),
                                                          defaults, kDefaultVertexChannelsLayout, layout);
                MeshVertexFormat* format = GetMeshVertexFormatManager().GetMeshVertexFormat(layout);
                // The totals are upper bounds: they also include meshes skipped above and the
                // extra strip indices.
                device.BeginDynamicBatching(m_Channels, channels | defaults, stride,
                                            format->GetVertexDeclaration(m_Source), totalVertices, totalIndices,
                                            GfxPrimitiveType(sub.topology));
                begun = true;
            }
            const VertexBufferData data = GetVertexBufferData(item.shared->m_VertexData);
            uint32_t flags = fill;
            // Under uneven scale the plain matrix tilts normals off their surface. Scaling x by 2
            // turns the direction (1,-1,0) into (2,-1,0) and the normal (1,1,0) into (2,1,0),
            // whose dot product is 3; the inverse transpose gives (0.5,1,0), and the product is 0
            // again.
            if ((item.transformType & kTransformTypeNonUniformScale) != 0 && readsNormals)
                flags |= kTransformNormalsInverseTranspose;
            device.DynamicBatchMesh(*item.matrix, &data, sub.firstVertex, sub.vertexCount, indices, sub.indexCount,
                                    int(flags));
            // A threaded device copies the vertices later: it keeps the
            // block alive until then. One reference covers a run of meshes
            // of the same block, since it goes after all of them: a count
            // taken here and dropped on the worker for every mesh moved its
            // line between the two cores at each mesh.
            if (i + 1 == end || m_Items[i + 1].shared != item.shared)
            {
                SharedMeshData* shared = const_cast<SharedMeshData*>(item.shared);
                shared->AddRef();
                device.ReleaseSharedVertexData(shared);
            }
        }
        if (begun)
            device.EndDynamicBatching(0);
        // True even if each mesh was skipped: the run is done and must not be drawn singly.
        return true;
    }

    const dynamic_array<BatchItem>& m_Items;
    const ChannelAssigns& m_Channels;
    uint32_t m_Source;
    uint32_t m_BatchMask;
    bool m_AllowDynamic;
    bool m_Stats;
    bool m_Tessellating;
};

void SetFirstProperties(const ShaderPropertySheet* properties, bool shared)
{
    // Without custom properties the device keeps what was set before.
    if (properties == nullptr)
        return;
    if (shared)
        GetGfxDevice().SetShaderPropertiesShared(*properties);
    else
        GetGfxDevice().SetShaderPropertiesCopied(*properties);
}

void ClampSubMesh(BatchItem& item, int subMesh)
{
    // With 3 sub-meshes, index 5 becomes 2 and -1 becomes 0. Items without a mesh or sub-meshes
    // stay at 0, and the walk skips them.
    if (item.shared != nullptr && !item.shared->m_SubMeshes.empty())
        item.subMesh = uint32_t(std::min<size_t>(size_t(std::max(subMesh, 0)), item.shared->m_SubMeshes.size() - 1));
}
} // namespace

uint32_t GetBatchingChannelMask(uint32_t sourceChannels)
{
    const uint32_t block = sourceChannels & kColorAndTexCoordBits;
    // Needed before the bit counts: for 0 they give 32, and the shifts below would be out of
    // range.
    if (block == 0)
        return sourceChannels;
    const uint32_t low = uint32_t(std::countr_zero(block));
    const uint32_t high = 31u - uint32_t(std::countl_zero(block));
    // For source bits 0, 2 and 5 (0x25), low is 2 and high is 5: 0x3F without its two lowest bits
    // is 0x3C, and the result is 0x3D. The filled bits may name channels a mesh lacks, so
    // DrawDynamicRun masks them with the mesh's own.
    const uint32_t span = ((2u << high) - 1u) & ~((1u << low) - 1u);
    return sourceChannels | span;
}

bool IsMeshSuitableSizeForDynamicBatching(const Mesh& mesh, uint32_t channelMask, uint32_t vertexCount)
{
    return SuitableSize(mesh.GetSharedMeshData(), channelMask, vertexCount);
}

void RenderMeshesBatched(const RenderMultipleMeshData& data, const ChannelAssigns& channels, bool sharedProperties)
{
    // An empty group must leave before entries[0] is read.
    if (data.count == 0)
        return;
    const BaseRenderer* firstRenderer = data.entries[0].renderer;
    const ShaderPropertySheet* properties = firstRenderer != nullptr ? firstRenderer->GetCustomProperties() : nullptr;
    SetFirstProperties(properties, sharedProperties);

    dynamic_array<BatchItem> items(kMemTempAlloc);
    // The items need their default values, since the setup leaves fields untouched when it returns
    // early.
    items.resize_initialized(data.count);
    for (size_t i = 0; i < data.count; ++i)
    {
        SetItemFromRenderer(data.entries[i], items[i]);
        // Has to follow the setup, which supplies the mesh that the index is clamped to.
        ClampSubMesh(items[i], data.entries[i].subMeshIndex);
    }
    BatchWalk walk(items, channels, data.allowDynamicBatching, true);
    GfxDevice& device = GetGfxDevice();
    walk.Run(
        [&](const BatchItem& item)
        {
            MeshBuffers buffers;
            // Fetches the buffers again, this time with the second mesh, which the walk's own
            // query left out.
            if (item.mesh == nullptr || !GetMeshBuffers(*item.mesh, buffers, channels.GetSourceMap(), item.secondMesh))
                return;
            // The first entry's properties are set again for each single draw, copied even when
            // the group's were shared.
            if (properties != nullptr)
                device.SetShaderPropertiesCopied(*properties);
            // Unlike a merged or static run, a single draw uses the object's own matrix and
            // transform type.
            device.SetWorldMatrixAndType(*item.matrix, item.transformType);
            DrawUtil::DrawMeshBuffersRaw(buffers, *item.mesh, channels, int(item.subMesh));
        });
}

void RenderNodesBatched(const RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, size_t count,
                        const ChannelAssigns& channels, bool sharedProperties)
{
    if (count == 0)
        return;
    const RenderNode& firstNode = queue.GetNode(entries[0].nodeIndex);
    SetFirstProperties(firstNode.customProperties, sharedProperties);

    dynamic_array<BatchItem> items(kMemTempAlloc);
    items.resize_initialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        SetItemFromNode(queue, entries[i], items[i]);
        ClampSubMesh(items[i], entries[i].subMeshIndex);
    }
    // This form has no switch for dynamic batching: it is always allowed.
    BatchWalk walk(items, channels, true, false);
    walk.Run(
        [&](const BatchItem& item)
        {
            // The first node's callback draws every single object of the group, so the nodes must
            // be of a kind it can handle. Without one, single draws are left out, while static and
            // merged runs still go out.
            if (firstNode.drawCallback == nullptr)
                return;
            SetFirstProperties(firstNode.customProperties, sharedProperties);
            // No matrix is set here; the callback gets the queue and the node's index to work
            // from.
            firstNode.drawCallback(queue, item.nodeIndex, channels, int(item.subMesh));
        });
}
