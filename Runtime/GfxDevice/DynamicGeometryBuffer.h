#pragma once
// Per-frame vertex and index memory for geometry generated anew every frame.
// A caller gets a chunk, writes into its pointers, releases it with the
// counts it wrote and draws it any number of times in the same frame; the
// handle expires with its frame, so nothing is freed per draw.
//
// The chunk records, the frame number and the id counters are process-wide:
// a threaded client names chunks on the main thread (AssignChunkId) that the
// worker's buffer fills. Ids of the main thread may be taken from any thread
// (atomic counter); everything else belongs to the thread that owns the
// buffer's device.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>

class ChannelAssigns;
class GfxBuffer;
class GfxDevice;
struct GraphicsCaps;
class VertexDeclaration;
struct DrawBuffersRange;

const uint32_t kNoDynamicGeometryChunk = 0xFFFFFFFFu;
// Frame field of every handle of a render-thread buffer.
const uint32_t kRenderThreadChunkFrame = 0x80000000u;

struct DynamicGeometryChunkHandle
{
    void* vertexData = nullptr;
    uint16_t* indexData = nullptr;
    uint32_t chunkId = kNoDynamicGeometryChunk;
    // Main-thread buffer: the frame the id belongs to; render-thread buffer:
    // kRenderThreadChunkFrame.
    uint32_t frame = 0;
};
static_assert(sizeof(DynamicGeometryChunkHandle) == 24, "a chunk record is 24 bytes");

struct DynamicGeometryChunkInfo
{
    bool indexed = false;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    // -1 in a record never filled.
    int topology = -1;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    size_t vertexByteOffset = 0;
    size_t indexByteOffset = 0;
};

// Part of a chunk to draw, in place of all of it.
struct DynamicGeometrySubRange
{
    uint32_t stride = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
};

class DynamicGeometryBuffer
{
public:
    DynamicGeometryBuffer();
    virtual ~DynamicGeometryBuffer();

    // Reserves stride x vertexCount bytes and indexCount 16-bit indices and
    // points the handle at them. False (both pointers null) when the memory
    // cannot be placed or mapped.
    virtual bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, GfxPrimitiveType topology,
                          DynamicGeometryChunkHandle& handle);
    // Follows every GetChunk; the counts may be below those reserved.
    virtual void ReleaseChunk(DynamicGeometryChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten);
    virtual void DrawChunk(const DynamicGeometryChunkHandle& handle, const ChannelAssigns& channels,
                           uint32_t channelMask, VertexDeclaration* declaration,
                           const DynamicGeometrySubRange* subRange = nullptr);
    // The frame frameNumber has ended on this buffer's device.
    virtual void NewFrame(uint32_t frameNumber);
    // The record the handle names; null when its list has none.
    virtual DynamicGeometryChunkInfo* GetChunkInfo(const DynamicGeometryChunkHandle& handle) = 0;
    virtual void* AllocateVertexMemory(DynamicGeometryChunkInfo& chunk, size_t bytes) = 0;
    virtual void* AllocateIndexMemory(DynamicGeometryChunkInfo& chunk, size_t bytes) = 0;
    // range's base vertex (indexed) or first vertex counts from the chunk's
    // first vertex; stride is that of the vertex stream.
    virtual void DrawChunkImpl(const DynamicGeometryChunkInfo& chunk, const ChannelAssigns& channels,
                               uint32_t channelMask, VertexDeclaration* declaration, const DrawBuffersRange& range,
                               uint32_t stride) = 0;
    virtual void ReleaseChunkImpl(const DynamicGeometryChunkHandle& handle, uint32_t vertices, uint32_t indices) = 0;

    // False without an id; always true on a render-thread buffer; else
    // whether the handle belongs to the current frame.
    bool IsChunkValid(const DynamicGeometryChunkHandle& handle) const;
    // A fresh id as GetChunk gives it, both pointers cleared, nothing
    // reserved.
    void AssignChunkId(DynamicGeometryChunkHandle& handle);
    bool IsRenderThreadBuffer() const { return m_RenderThread; }
    bool LastChunkSucceeded() const { return m_LastChunkSucceeded; }

protected:
    void ResetRenderThreadIds();
    // The record of the handle, the list grown to hold it.
    static DynamicGeometryChunkInfo& ChunkRecordFor(const DynamicGeometryChunkHandle& handle);
    // The record of the handle, or null when its list has none.
    static DynamicGeometryChunkInfo* FindChunkRecord(const DynamicGeometryChunkHandle& handle);
    // Empties the render-thread list and the main-thread list of the frame's
    // parity.
    static void ClearChunkRecords(uint32_t frameNumber);
    static void ReserveChunkRecords();
    // Rewrites the quad indices (or the running vertex numbers) of the chunk
    // as two triangles each, into device index memory.
    void ConvertQuadChunkToTriangles(DynamicGeometryChunkInfo& chunk);

    dynamic_array<uint16_t> m_QuadIndices;
    // The process-wide capabilities record, read on every chunk.
    const GraphicsCaps* m_Caps;
    bool m_LastChunkSucceeded = false;
    bool m_RenderThread = false;
};

// Over lists of ordinary device vertex and index buffers. Mode 2 packs many
// chunks into shared buffers of at least the minimum sizes; the other modes
// give every chunk a buffer of its own, sized exactly.
class ChunkedDynamicGeometryBuffer : public DynamicGeometryBuffer
{
public:
    ChunkedDynamicGeometryBuffer(GfxDevice& device, int bufferMode, size_t minVertexChunkSize,
                                 size_t minIndexChunkSize);
    ~ChunkedDynamicGeometryBuffer() override;

    void NewFrame(uint32_t frameNumber) override;
    DynamicGeometryChunkInfo* GetChunkInfo(const DynamicGeometryChunkHandle& handle) override;
    void* AllocateVertexMemory(DynamicGeometryChunkInfo& chunk, size_t bytes) override;
    void* AllocateIndexMemory(DynamicGeometryChunkInfo& chunk, size_t bytes) override;
    void DrawChunkImpl(const DynamicGeometryChunkInfo& chunk, const ChannelAssigns& channels, uint32_t channelMask,
                       VertexDeclaration* declaration, const DrawBuffersRange& range, uint32_t stride) override;
    void ReleaseChunkImpl(const DynamicGeometryChunkHandle& handle, uint32_t vertices, uint32_t indices) override;

    int GetBufferMode() const { return m_BufferMode; }
    size_t GetVertexBufferCount() const { return m_Vertices.buffers.size(); }
    size_t GetIndexBufferCount() const { return m_Indices.buffers.size(); }

private:
    // One side (vertices or indices) of the placing.
    struct BufferList
    {
        explicit BufferList(size_t minChunk) : buffers(kMemDefault), minChunkSize(minChunk) {}
        dynamic_array<GfxBuffer*> buffers;
        size_t writeOffset = 0;
        int current = -1;
        size_t minChunkSize;
        // The buffer mapped by the last placing, until its release.
        GfxBuffer* mapped = nullptr;
        // What the write offset is known to be a multiple of, so that a run of
        // chunks of one stride aligns without dividing (kAnyAlignment at 0).
        size_t alignedTo = kAnyAlignment;
    };
    static constexpr size_t kAnyAlignment = ~size_t(0);
    static constexpr size_t kUnknownAlignment = 0;
    // Moves the write offset on by bytes, a multiple of unit.
    static void AdvanceWriteOffset(BufferList& list, size_t bytes, size_t unit);

    void* AllocateMemory(BufferList& list, bool indexBuffer, size_t alignment, size_t bytes, GfxBuffer*& outBuffer);
    bool EnsureBufferSize(GfxBuffer* buffer, size_t size);

    GfxDevice& m_Device;
    int m_BufferMode;
    BufferList m_Vertices;
    BufferList m_Indices;
};

// Returns the frame number that ends, restarts the frame's id counter and
// advances the frame number; once at the end of every frame, before the
// device's EndDynamicGeometryFrame with the returned number.
uint32_t AdvanceDynamicGeometryFrame();
uint32_t GetDynamicGeometryFrame();
